/*
 * Reads dialog descriptions from JSON, keeps them in a registry by id, and converts their dialog
 * units to pixels. Find looks in the registry first, then loads the resource for that id and keeps
 * it, so later calls return the same pointer. Register puts a template in directly, ahead of any
 * resource. For pixels, Font gives the font, BaseUnits measures it and ToPixels scales by the
 * result.
 */
#include "platform/qt/DialogTemplate.h"

#include "platform/qt/QtDC.h"

#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <map>
#include <memory>

namespace {

struct StyleName {
    const char* name;
    DWORD bits;
};

// Button types are numbers in a shared field, not separate bits, so a style list should name just
// one: BS_DEFPUSHBUTTON (1) with BS_CHECKBOX (2) would combine to 3, which is BS_AUTOCHECKBOX.
// Types with the value 0, such as BS_PUSHBUTTON, set nothing but are listed so that their names
// are accepted.
constexpr StyleName kStyles[] = {
    {"WS_CHILD", WS_CHILD}, {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER},
    {"WS_SYSMENU", WS_SYSMENU}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL},
    {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP}, {"WS_POPUP", WS_POPUP},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME}, {"WS_EX_WINDOWEDGE", WS_EX_WINDOWEDGE},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE}, {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_OWNERDRAW", BS_OWNERDRAW}, {"BS_RIGHT", BS_RIGHT}, {"BS_FLAT", BS_FLAT},
    {"ES_MULTILINE", ES_MULTILINE}, {"ES_PASSWORD", ES_PASSWORD}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY}, {"ES_NUMBER", ES_NUMBER},
    {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_NOTIFY", SS_NOTIFY},
    {"SS_BITMAP", SS_BITMAP},
    {"LBS_NOTIFY", LBS_NOTIFY}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED}, {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"SBS_HORZ", SBS_HORZ}, {"SBS_VERT", SBS_VERT}, {"TBS_VERT", TBS_VERT}, {"PBS_VERTICAL", PBS_VERTICAL},
};

// Applies a style list to bits; returns false on an unknown name.
bool ApplyStyles(const QJsonValue& v, DWORD& bits, std::string* error)
{
    // A missing key is no error and leaves the bits as the caller set them.
    if (v.isUndefined())
        return true;
    if (v.isDouble()) {
        // Read as a double because a style with the top bit set, such as WS_POPUP, does not fit an
        // int; a double holds all 32 bits exactly.
        bits |= static_cast<DWORD>(v.toDouble());
        return true;
    }
    for (const QJsonValue& item : v.toArray()) {
        if (item.isDouble()) {
            bits |= static_cast<DWORD>(item.toDouble());
            continue;
        }
        QString name = item.toString();
        // Entries apply in list order, so "!" clears bits set by earlier entries or by the
        // defaults. A name can cover several bits: "!WS_CAPTION" clears WS_BORDER as well.
        const bool remove = name.startsWith(u'!');
        if (remove)
            name = name.mid(1);
        bool found = false;
        for (const StyleName& s : kStyles) {
            if (name == QLatin1String(s.name)) {
                bits = remove ? (bits & ~s.bits) : (bits | s.bits);
                found = true;
                break;
            }
        }
        if (!found) {
            if (error)
                *error = "unknown style " + name.toStdString();
            return false;
        }
    }
    return true;
}

// [10, 20, 50, 14] becomes the edges 10, 20, 60, 34. A missing value or one that is not an array
// counts as empty and fails; an entry that is not a number reads as 0.
bool ReadRect(const QJsonValue& v, CRect& out)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 4)
        return false;
    const int x = a[0].toInt(), y = a[1].toInt(), w = a[2].toInt(), h = a[3].toInt();
    out = CRect(x, y, x + w, y + h);
    return true;
}

// Each template has its own allocation, so a pointer from Find stays valid while others are added.
std::map<unsigned, std::unique_ptr<CDialogTemplate>>& Registry()
{
    static std::map<unsigned, std::unique_ptr<CDialogTemplate>> registry;
    return registry;
}

} // namespace

bool CDialogTemplate::Parse(const QByteArray& json, CDialogTemplate& out, std::string* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        if (error)
            *error = "not a template: " + pe.errorString().toStdString();
        return false;
    }
    const QJsonObject o = doc.object();
    CDialogTemplate t;
    t.id = static_cast<unsigned>(o.value("id").toInt());
    t.caption = o.value("caption").toString().toStdString();
    if (!ReadRect(o.value("rect"), t.rect)) {
        if (error)
            *error = "dialog rect must be [x, y, width, height]";
        return false;
    }
    if (o.contains("style")) {
        // A dialog's own style list replaces the default style, while the extended style below is
        // added to its default.
        t.style = 0;
        if (!ApplyStyles(o.value("style"), t.style, error))
            return false;
    }
    if (!ApplyStyles(o.value("exStyle"), t.exStyle, error))
        return false;
    if (o.contains("font")) {
        const QJsonArray f = o.value("font").toArray();
        if (f.size() >= 1)
            t.fontFace = f[0].toString().toStdString();
        // With only a face given, the default size stays; a size that is not a whole number
        // becomes 8.
        if (f.size() >= 2)
            t.fontPoints = f[1].toInt(8);
    }
    for (const QJsonValue& cv : o.value("controls").toArray()) {
        const QJsonObject c = cv.toObject();
        CControlTemplate ct;
        ct.className = c.value("class").toString().toStdString();
        ct.id = c.value("id").toInt(IDC_STATIC);
        ct.text = c.value("text").toString().toStdString();
        if (ct.className.empty() || !ReadRect(c.value("rect"), ct.rect)) {
            if (error)
                *error = "control needs a class and a rect [x, y, width, height]";
            return false;
        }
        // Control styles start from the defaults of CControlTemplate, so a template can add to
        // them or clear them with "!".
        if (!ApplyStyles(c.value("style"), ct.style, error) || !ApplyStyles(c.value("exStyle"), ct.exStyle, error))
            return false;
        t.controls.push_back(std::move(ct));
    }
    // Filled in only after everything has parsed, so a failure leaves `out` untouched.
    out = std::move(t);
    return true;
}

bool CDialogTemplate::LoadFile(const std::string& path, CDialogTemplate& out, std::string* error)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    return Parse(f.readAll(), out, error);
}

const CDialogTemplate* CDialogTemplate::Find(unsigned id)
{
    auto& reg = Registry();
    auto it = reg.find(id);
    if (it != reg.end())
        return it->second.get();
    auto t = std::make_unique<CDialogTemplate>();
    // A failed load is not remembered, so the next call tries again.
    if (!LoadFile(":/dialogs/" + std::to_string(id) + ".json", *t))
        return nullptr;
    // The requested id wins over the one in the file, so the template and its registry key agree.
    t->id = id;
    return reg.emplace(id, std::move(t)).first->second.get();
}

// Replacing an id deletes the template held before, so no dialog may still be using the pointer
// that Find returned for it.
void CDialogTemplate::Register(const CDialogTemplate& tmpl)
{
    Registry()[tmpl.id] = std::make_unique<CDialogTemplate>(tmpl);
}

CFontSpec CDialogTemplate::Font() const
{
    CFontSpec f;
    f.face = fontFace;
    // Points become pixels at 96 per inch, with 36 added to round to the nearest: 8 points give
    // (768 + 36) / 72 = 11, stored as -11.
    f.height = -((fontPoints * 96 + 36) / 72);
    return f;
}

CSize CDialogTemplate::BaseUnits() const
{
    const QFontMetrics fm(ToQFont(Font()));
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded: a total of 338 gives 13, then (13 + 1) / 2 =
    // 7. The minimum of 1 keeps a font without measurable glyphs from shrinking every rectangle to
    // nothing.
    return CSize(std::max(1, (letters / 26 + 1) / 2), std::max(1, fm.height()));
}

CRect CDialogTemplate::ToPixels(const CRect& du) const
{
    const CSize base = BaseUnits();
    // Rounds halves away from zero, using a 64-bit product so that large values do not overflow.
    // With a base width of 6, 7 units give (42 + 2) / 4 = 11, and -7 units give -11.
    auto mulDiv = [](int v, int num, int den) {
        const std::int64_t p = static_cast<std::int64_t>(v) * num;
        return static_cast<int>((p >= 0 ? p + den / 2 : p - den / 2) / den);
    };
    // Edges are scaled rather than widths and heights, so two controls that touch in dialog units
    // also touch in pixels.
    return CRect(mulDiv(du.left, base.cx, 4), mulDiv(du.top, base.cy, 8), mulDiv(du.right, base.cx, 4),
                 mulDiv(du.bottom, base.cy, 8));
}
