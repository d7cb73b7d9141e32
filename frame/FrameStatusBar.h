#pragma once

#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;

// The main window's status bar: pane 0 shows command prompts (400 pixels, no border), pane 1 the
// program's own status text (stretching over the rest), then the Caps Lock, Num Lock and Scroll
// Lock indicators.
class CFrameStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CFrameStatusBar(QWidget* parent = nullptr);

    static constexpr int kPaneCount = 5;
    // Sets a pane's text and repaints it at once.
    void SetPaneText(int index, const std::string& text);
    std::string GetPaneText(int index) const;
    int GetPaneWidth(int index) const;
    // Shows the prompt in pane 0, or the idle text when empty.
    void ShowPrompt(const std::string& prompt);
    // Lock indicators: Caps Lock and Num Lock from the platform's keyboard state bits of a key
    // event (X11: Lock and Mod2), Scroll Lock from the keyboard's own lock state.
    void UpdateIndicators(quint32 nativeModifiers);

private:
    std::vector<QLabel*> m_panes;
};
