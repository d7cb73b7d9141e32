/*
 * Gives the list box its flat look by swapping the sunken client edge for a thin border and style
 * sheet.
 */
#include "controls/SkinListBox.h"

#include <QListWidget>

void CSkinListBox::OnCreate()
{
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    ModifyStyle(0, WS_BORDER);
    CListBox::OnCreate();
    List()->setFrameShape(QFrame::NoFrame);
    List()->setStyleSheet(QStringLiteral("QListWidget { background-color: #CBCFDA; color: black;"
                                         " border: 1px solid black; }"));
}
