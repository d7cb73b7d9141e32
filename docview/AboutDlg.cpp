#include "docview/AboutDlg.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

std::string CAboutDlg::BuildText() { return sizeof(void*) == 8 ? "64 bit build" : "32 bit build"; }

int CAboutDlg::DoModal()
{
    QDialog dialog(m_pParent);
    dialog.setWindowTitle(QStringLiteral("About Corvala"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Corvala 3D v.2.1")));
    auto* build = new QLabel(QString::fromStdString(BuildText()));
    build->setObjectName(QStringLiteral("1075"));
    layout->addWidget(build);
    layout->addWidget(new QLabel(QStringLiteral("Photo compositing with multi-scale blending.")));
    layout->addWidget(new QLabel(QStringLiteral("Copyright Veltrane.")));
    auto* close = new QPushButton(QStringLiteral("Close this Thing"));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}
