#pragma once

#include "platform/base/Rect.h"
#include "platform/base/WinDefs.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

// The base of every window of the program: a QWidget with what the program's windows expect of
// a window: a control id, the window style it was made with, notifications to the parent, timers
// by id, mouse capture and numbered messages.
//
// Notifications: a control tells its parent of a change with (message, code, value, sender):
// WM_HSCROLL or WM_VSCROLL with code 5 while dragging and 8 at the end, the value in full (not cut
// to 16 bits); WM_COMMAND with the control id and a notification code. Posting delivers them from
// the event loop after the sender's own handler has returned; sending delivers them at once.
class CWnd : public QWidget {
    Q_OBJECT
public:
    explicit CWnd(QWidget* parent = nullptr);
    ~CWnd() override;

    int GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(int id) { m_id = id; }
    // The window class and styles the window was made with (dialog templates keep them).
    const std::string& GetClassName() const { return m_className; }
    void SetClassName(const std::string& name) { m_className = name; }
    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    void SetStyles(DWORD style, DWORD exStyle) { m_style = style; m_exStyle = exStyle; }
    void ModifyStyle(DWORD remove, DWORD add) { m_style = (m_style & ~remove) | add; }
    void ModifyStyleEx(DWORD remove, DWORD add) { m_exStyle = (m_exStyle & ~remove) | add; }

    CWnd* GetParentWnd() const;

    // Makes this the child window of parent: class name, caption, styles, rectangle in the
    // parent's client coordinates and control id; then OnCreate builds what the class shows.
    // WS_VISIBLE shows it, WS_DISABLED disables it.
    bool Create(const std::string& className, const std::string& text, DWORD style, const CRect& rect,
                QWidget* parent, int id, DWORD exStyle = 0);
    // The child windows in the order a dialog walks them (creation order, or the dialog's order).
    virtual std::vector<CWnd*> GetChildWindows() const;

    // --- Notifications to the parent window.
    void PostNotify(UINT message, int code, int value);
    void SendNotify(UINT message, int code, int value);
    // WM_COMMAND with this control's id and a notification code, sent at once.
    void SendCommandNotify(int notifyCode);
    // WM_NOTIFY with this control's id and a code, sent at once: first to the control's own
    // OnReflectedNotify, then, unless that answered it alone, to the parent. Returns the answer.
    LRESULT SendNotifyCode(int code);

    // Handlers of notifications from children (the sender may be null when it went away before a
    // posted notification arrived).
    virtual void OnHScroll(int code, int value, CWnd* sender);
    virtual void OnVScroll(int code, int value, CWnd* sender);
    // WM_COMMAND: a command id or a control id with its notification code. Returns whether handled.
    virtual bool OnCommand(int id, int notifyCode, CWnd* sender);
    // WM_NOTIFY from a child: its control id and a notification code (TCN_SELCHANGE...); *result
    // is the answer the child gets. Returns whether handled.
    virtual bool OnNotify(int id, int code, CWnd* sender, LRESULT* result);

    // --- Numbered messages (WM_USER and above, and the program's own numbers).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // --- Timers by id on the program's clock (CTimerClock); setting a running id restarts it.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);
    bool IsTimerRunning(UINT_PTR id) const { return m_timers.count(id) != 0; }
    virtual void OnTimer(UINT_PTR id);

    // --- Mouse capture. Qt already sends every mouse event to the widget the button went down
    // on until the button comes up; capture records who tracks the mouse, so handlers can ask.
    void SetCapture();
    static void ReleaseCapture();
    static CWnd* GetCapture();

    // --- Window calls, in client coordinates unless said.
    CRect GetClientRect() const { return CRect(0, 0, width(), height()); }
    // The window rectangle in screen coordinates.
    CRect GetWindowRect() const;
    // The window rectangle in the parent's client coordinates.
    CRect GetRectInParent() const { return CRect(x(), y(), x() + width(), y() + height()); }
    void MoveWindow(const CRect& rectInParent, bool repaint = true);
    virtual void SetWindowText(const std::string& text);
    virtual std::string GetWindowText() const;
    void EnableWindow(bool enable) { setEnabled(enable); }
    bool IsWindowEnabled() const { return isEnabled(); }
    void ShowWindow(int showCommand) { setVisible(showCommand != SW_HIDE); }
    bool IsWindowVisible() const { return isVisible(); }
    void Invalidate() { update(); }
    void InvalidateRect(const CRect& r) { update(QRect(r.left, r.top, r.Width(), r.Height())); }
    // Repaints at once (the program's RedrawWindow with an immediate update).
    void RedrawWindow() { repaint(); }
    CPoint ScreenToClient(CPoint screen) const;
    CPoint ClientToScreen(CPoint client) const;
    // Finds a direct child window by control id.
    CWnd* GetDlgItem(int id) const;

protected:
    virtual void OnCreate() {}
    // A notification this control sends, seen by the control first. Returns true when the parent
    // is not to see it; *result is then the answer.
    virtual bool OnReflectedNotify(int /*code*/, LRESULT* /*result*/) { return false; }
    void timerEvent(QTimerEvent* event) override;

private:
    int m_id = 0;
    std::string m_className;
    DWORD m_style = WS_CHILD | WS_VISIBLE;
    DWORD m_exStyle = 0;
    std::string m_text;
    std::map<UINT_PTR, int> m_timers; // program id -> clock's timer id
    static QPointer<CWnd> s_capture;

    void DeliverScroll(UINT message, int code, int value, CWnd* sender);

signals:
    // Emitted by the parent window for every notification it receives from a child.
    void ChildNotified(unsigned message, int code, int value, CWnd* sender);
};
