#pragma once

#include "controls/SkinDialog.h"

#include <string>

// The program's message box: the text's first line is the heading and the rest the body (a text
// without a line break, or beginning with one, has the caption as its heading). The box type
// chooses the buttons and the sound; the result is the id of the button that ended it.
class CMessageDialog : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 103;
    static constexpr int kBody = 1116;
    static constexpr int kHeading = 1117;
    static constexpr int kLeftButton = 1035;

    CMessageDialog(QWidget* parent, const std::string& text, const std::string& caption, UINT type, UINT helpId);

    BOOL OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;

    const std::string& Caption() const { return m_caption; }
    std::string Heading() const;
    std::string Body() const;
    // The sound played at initialisation (the type's icon bits), -1 before.
    int Sound() const { return m_sound; }
    UINT HelpId() const { return m_helpId; }

    // Splits a message into heading and body as the dialog shows it.
    static void SplitText(const std::string& text, const std::string& caption, std::string& heading, std::string& body);
    // Routes every AfxMessageBox of the program through this dialog.
    static void InstallAsMessageBox();

protected:
    // A letter or digit with neither Ctrl nor Alt presses the shown button it marks ("&No": N), as
    // the platform's message box answers its keys.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string m_text;
    std::string m_caption;
    UINT m_type;
    UINT m_helpId;
    int m_sound = -1;

    void ArrangeButtons();
    bool PressMarkedButton(const QKeyEvent& key);
    void FitText();
};
