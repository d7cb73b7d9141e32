#pragma once

#include "dialogs/ProgressDlg.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

// Presses the progress dialog's Cancel as soon as the work first lets events through.
inline void PressCancelWhenTheProgressShows()
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CProgressDlg*>(w); dlg && dlg->IsCreated())
                if (CWnd* cancel = dlg->GetDlgItem(IDCANCEL))
                    QTest::mouseClick(cancel, Qt::LeftButton);
    });
}
