#pragma once

#include "platform/qt/Wnd.h"

#include <QCoreApplication>

#include <vector>

// A parent window that records the scroll notifications and commands of its children.
struct Note {
    unsigned message;
    int code;
    int value;
    CWnd* sender;
    bool operator==(const Note&) const = default;
};

class CRecorder : public CWnd {
public:
    CRecorder()
    {
        resize(400, 300);
        show();
    }
    std::vector<Note> notes;
    void OnHScroll(int code, int value, CWnd* sender) override { notes.push_back({WM_HSCROLL, code, value, sender}); }
    void OnVScroll(int code, int value, CWnd* sender) override { notes.push_back({WM_VSCROLL, code, value, sender}); }
    bool OnCommand(int id, int code, CWnd* sender) override
    {
        notes.push_back({WM_COMMAND, code, id, sender});
        return true;
    }
    // WM_NOTIFY: recorded with the control id as the value; answers `notifyAnswer`.
    LRESULT notifyAnswer = 0;
    bool OnNotify(int id, int code, CWnd* sender, LRESULT* result) override
    {
        notes.push_back({WM_NOTIFY, code, id, sender});
        *result = notifyAnswer;
        return true;
    }
    // Delivers posted notifications and hands over what arrived.
    std::vector<Note> Take()
    {
        QCoreApplication::processEvents();
        std::vector<Note> out;
        out.swap(notes);
        return out;
    }
};

// The screen colour of a COLORREF as a grabbed picture shows it.
inline QRgb Rgb(unsigned colorref) { return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }
