#pragma once

#include <string>

class QWidget;

// The About box: the program's picture, its version and the kind of build.
class CAboutDlg {
public:
    explicit CAboutDlg(QWidget* parent) : m_pParent(parent) {}
    // "64 bit build" or "32 bit build", as the program was built.
    static std::string BuildText();
    int DoModal();

private:
    QWidget* m_pParent;
};
