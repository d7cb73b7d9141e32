#pragma once

#include "platform/base/DC.h"
#include "platform/base/Rect.h"
#include "platform/base/WinDefs.h"

#include <string>
#include <vector>

class QByteArray;

// One control of a dialog template: window class, id, text, rectangle in dialog units
// (left, top, right, bottom), styles.
struct CControlTemplate {
    std::string className;
    int id = IDC_STATIC;
    std::string text;
    CRect rect;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
};

// A dialog described as data: id, caption, size in dialog units, styles, font and controls in
// their z-order (the first is walked first). Templates live as JSON files under res/dialogs,
// built into the program's resources as ":/dialogs/<id>.json":
//
//   { "id": 300, "caption": "Levels", "rect": [0, 0, 200, 120],
//     "style": ["WS_POPUP", "WS_CAPTION"], "font": ["MS Sans Serif", 8],
//     "controls": [ { "class": "Button", "id": 1, "text": "OK", "rect": [140, 100, 50, 14],
//                     "style": ["BS_DEFPUSHBUTTON", "WS_TABSTOP"] } ] }
//
// Rectangles are x, y, width, height. Styles are names or numbers; controls always have WS_CHILD
// and WS_VISIBLE unless "!WS_VISIBLE" removes it.
class CDialogTemplate {
public:
    unsigned id = 0;
    std::string caption;
    CRect rect;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD exStyle = 0;
    std::string fontFace = "MS Sans Serif";
    int fontPoints = 8;
    std::vector<CControlTemplate> controls;

    // Parses a template; on failure returns false and tells why.
    static bool Parse(const QByteArray& json, CDialogTemplate& out, std::string* error = nullptr);
    static bool LoadFile(const std::string& path, CDialogTemplate& out, std::string* error = nullptr);
    // The template of an id: one registered before, else the program's resource ":/dialogs/<id>.json".
    static const CDialogTemplate* Find(unsigned id);
    static void Register(const CDialogTemplate& tmpl);

    // The dialog font (pixel height from the point size at 96 dots per inch).
    CFontDesc Font() const;
    // Horizontal and vertical dialog base units of the font: the average width of the letters and
    // the line height. A dialog unit is a quarter of the first and an eighth of the second.
    CSize BaseUnits() const;
    // Converts a rectangle from dialog units to pixels.
    CRect ToPixels(const CRect& dialogUnits) const;
};
