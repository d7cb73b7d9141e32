/*
 * Compares the dialog templates in the program's resources with a table of what the design asks
 * for. The first test goes from the table to the templates: it loads each by id and checks
 * caption, size, font and the listed controls, skipping what the table leaves open. The second
 * goes the other way and demands a table entry for each template file. A new template therefore
 * needs an entry here, even one with an empty control list. Both tests read the same static table,
 * and nothing is written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

// Marks a measure the design leaves open, so a real value of -1 cannot be asked for. An id of -1
// is something else: it means the control has no id of its own.
constexpr int kAny = -1;

// One control as the design gives it; text nullptr and kAny mark what it leaves open. A control
// without an id (-1) is found by its text and always has one.
struct Control {
    // With -1, `text` must be set, because the search compares it and builds a string from it.
    int id;
    const char* text = nullptr;
    // Checked in pairs: x decides whether x and y are compared, w whether w and h are. Show on
    // Start in dialog 159 gives 7, 197 and no size, so its position is compared and its size is
    // not.
    int x = kAny, y = kAny, w = kAny, h = kAny;
};

// The id is also the name of the template's file, so 100 stands for 100.json. Leaving out a
// caption or size, or setting sansSerif8 to false, means "not checked"; it does not say that the
// template lacks it or uses another font.
struct Dialog {
    unsigned id;
    const char* caption; // nullptr: not given
    int w, h;            // kAny: not given
    bool sansSerif8;     // the design names "MS Sans Serif" 8
    std::vector<Control> controls;
};

// Every dialog template of the program as its design gives it, in dialog units.
const std::vector<Dialog>& DesignedDialogs()
{
    // Built on the first call and kept for the whole run, so references to its entries stay valid
    // in both tests. A label without an id is entered as often as the template shows it: dialog
    // 234 has "Z depth" twice, once for the object and once for the backdrop. Dialogs with an
    // empty control list are still loaded and have their given size checked.
    static const std::vector<Dialog> dialogs = {
        {100, "About Corvala", kAny, kAny, true,
         {{-1, "230", 10, 5, 346, 217}, {-1, "Corvala 3D v.2.1"}, {1075, "Build"}, {1, "Close this Thing"}}},
        {102, nullptr, 208, 112, true,
         {{1019, "Currently Processing"},
          {-1, "Object:"},
          {1021},
          {-1, "Original File:"},
          {1005},
          {-1, "Size:"},
          {1022},
          {1004, " 0 %"},
          {1003},
          {2, "Cancel"}}},
        {103, nullptr, 217, 101, true,
         {{1117, "Static", 48, 9, 160, 21},
          {1116, "Static", 10, 34, 199, 37},
          {1035, "Cancel", 7, 80, 50, 14},
          {2, "Cancel", 105, 80, 50, 14},
          {1, "OK", 160, 80, 50, 14}}},
        {130, nullptr, 130, 294, false,
         {{1000, "Add Source"},    {1053},           {1005, "Edit Source"}, {1034, "Hide Mask"}, {1013, "Save"},
          {1012, "Delete"},        {1019, "Mask"},   {1015, "Clear"},       {1016, "Feather"},   {1024, "Sharpen"},
          {1022, "Shrink"},        {1023, "Expand"}, {1017, "Invert"},      {1002},              {1003},
          {1009},                  {1010},           {1027},                {1031, "Adding"},    {1032, "Inside"},
          {1020, "Selection"},     {1033, "Create from Curve"}}},
        {131, nullptr, 125, 387, false,
         {{1000, "Add Backdrop Image"},
          {1007},
          {1004, "Edit Composition"},
          {1019, "Object Parameters"},
          {1036, "Blend Depth"},
          {1037, "Smudge Fix"},
          {1038, ">"},
          {1008},
          {1011},
          {-1, "Opacity"},
          {1009},
          {1012},
          {-1, "Ambient Light from Scene"},
          {1010},
          {1013},
          {-1, "Focus"},
          {1016},
          {1017},
          {1074},
          {1039, ">"},
          {-1, "Simple Shadow"},
          {1018},
          {1023},
          {-1, "Offset"},
          {1024},
          {1028, "Create Clone"},
          {1033, "Clone"},
          {1032, "Shadow"},
          {1029, "Reset"},
          {1020, "Rotation"},
          {1022, "Size"},
          {1030, "3D Transf."},
          {1021, "Knock-Out Mask"},
          {1025, "Add"},
          {1026, "Edit"},
          {1027, "Remove"}}},
        {132, nullptr, 130, 196, false, {}},
        {152, "Levels", 319, 203, true,
         {{1106},
          {1046, nullptr, 11, 42, 173, 96},
          {1048, nullptr, 193, 42, 115, 96},
          {1000},
          {1022},
          {-1, "Input"},
          {1011},
          {1009},
          {1012},
          {-1, "Output"},
          {1005},
          {1017},
          {1517},
          {1518},
          {1055},
          {1056},
          {1033, "Reset"},
          {1, "OK"},
          {2, "Cancel"}}},
        {153, "Brightness/Contrast", 195, 94, true,
         {{-1, "Brightness"},
          {1000},
          {-1, "Contrast"},
          {1022},
          {1011},
          {1009},
          {1020, "Reset"},
          {1, "OK"},
          {2, "Cancel"}}},
        {154, "Hue/Saturation", 234, 135, true,
         {{-1, "Hue"},
          {1000},
          {-1, "Saturation"},
          {1022},
          {-1, "Lightness"},
          {1023},
          {1011},
          {1009},
          {1012},
          {1006, "Colorize"},
          {1015, "Reset"},
          {1, "OK"},
          {2, "Cancel"}}},
        {155, nullptr, 505, 310, true,
         {{1, "Apply", 455, 3, 41, 14},
          {2, "Cancel", 409, 3, 41, 14},
          {1000, nullptr, 7, 22, 488, 277},
          {1006, nullptr, 142, 0, 91, 20},
          {1007, nullptr, 234, 0, 91, 20},
          {1012, "Remove", 363, 3, 41, 14}}},
        {159, "Quick Tutorial", 268, 214, true,
         {{1053, nullptr, 9, 2, 254, 185},
          {1006, "Show on Start", 7, 197},
          {1039, "Minimize", 153, 193, 50, 14},
          {2, "Close", 211, 193, 50, 14}}},
        {160, "Object Info", 412, 212, false, {{1011}, {1040}, {1, "OK"}}},
        {163, "Dialog", 182, 70, true,
         {{1009, nullptr, 10, 13, 162, 14}, {1, "OK", 93, 49, 50, 14}, {2, "Cancel", 35, 49, 50, 14}}},
        {175, "Quick Text", 266, 176, false,
         {{1023},
          {1034, "Bold"},
          {1035, "Italic"},
          {1053},
          {1019, "Text Line"},
          {1009},
          {1021, "Blending Type"},
          {1063, "Overlay"},
          {1064, "Background Blend"},
          {1, "OK"},
          {2, "Cancel"}}},
        {220, nullptr, 554, 223, true,
         {{2, "Cancel", 439, 202, 50, 14},
          {1172, nullptr, 135, 18, 412, 174},
          {1173, "Folder Up", 2, 0, 44, 14},
          {1174, nullptr, 432, 1, 14, 14},
          {1126, nullptr, 2, 18, 129, 177},
          {1175, "Load Manually", 69, 0, 60, 14},
          {1041, "Preview", 136, 0, 35, 14},
          {-1, "Right-Click on image to see larger preview", 138, 3, 133, 8}}},
        {231, nullptr, 11, 77, true, {}},
        {232, nullptr, 697, 76, false,
         {{1053},
          {1019, "Stage"},
          {-1, "Ambient Light"},
          {1047},
          {1023, "Presets"},
          {1050, "+"},
          {1051, "-"},
          {1021, "Lights"},
          {1045},
          {1043, "Add"},
          {1044, "Del"},
          {1022, "Light Properties"},
          {-1, "Intensity"},
          {1001},
          {-1, "Diffuse Light"},
          {1002},
          {-1, "Highlight"},
          {1003},
          {-1, "Angular Falloff"},
          {1004},
          {-1, "Light Type"},
          {1005},
          {1046},
          {1048},
          {1049, "Remove All"}}},
        {234, nullptr, 697, 76, false,
         {{1053},
          {1021, "Selected Object"},
          {-1, "Z depth"},
          {1055},
          {-1, "Horiz. Tilt"},
          {1048},
          {-1, "Vertical Tilt"},
          {1049},
          {1057, "0"},
          {1028, "Backdrop"},
          {-1, "Z depth"},
          {1056},
          {-1, "Horiz. Tilt"},
          {1050},
          {-1, "Vertical Tilt"},
          {1051},
          {1029, "Global"},
          {-1, "Pseudo\nRelief"},
          {1058},
          {1059, "0"},
          {1006, "Double Depth (for small images)"},
          {1066, "Basic Color"},
          {1067, "Retinal Rivalry Optimized"},
          {1068, "Dubois L-SP method"},
          {1022, "Export"},
          {1015, "Red-Blue Anaglyph"},
          {1016, "Side by Side JPS"},
          {1020, "Zero Objects"},
          {1023, "Target"},
          {1063, "Web/TV"},
          {1064, "Print"}}},
        {235, nullptr, 697, 76, false,
         {{1069, "Background Guide"},
          {1072, "Object Guide"},
          {1017, "Calculate"},
          {1063, "Speed"},
          {1064, "Precission"},
          {1020, "Clear"},
          {1070, "Apply"},
          {1073, "Apply+ (Add)"},
          {1071, "Cancel"}}},
    };
    return dialogs;
}

// Gives an empty object when the file is missing, and also when its content is not a JSON object,
// since Qt then returns an empty one. The caller needs just one isEmpty() check for both.
QJsonObject LoadTemplate(unsigned id)
{
    QFile f(QStringLiteral(":/dialogs/%1.json").arg(id));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A control without a "text" entry, or with one that is not a string, reads as an empty string.
std::string Text(const QJsonObject& control) { return control.value("text").toString().toStdString(); }

} // namespace

TEST(DialogTemplates, EveryTemplateHoldsItsDesignedControls)
{
    for (const Dialog& d : DesignedDialogs()) {
        // Names the dialog in each failure below, as the checks themselves show just the compared
        // values.
        SCOPED_TRACE("dialog " + std::to_string(d.id));
        const QJsonObject t = LoadTemplate(d.id);
        // An ASSERT leaves the whole test, so the dialogs after this one are not looked at in that
        // run.
        ASSERT_FALSE(t.isEmpty());
        if (d.caption) {
            EXPECT_EQ(t.value("caption").toString().toStdString(), d.caption);
        }
        // The order is x, y, width, height. An entry missing from the array reads as 0, which
        // fails against the sizes in the table.
        const QJsonArray rect = t.value("rect").toArray();
        // The width alone decides, so a dialog must give both measures or neither.
        if (d.w != kAny) {
            EXPECT_EQ(rect.at(2).toInt(), d.w);
            EXPECT_EQ(rect.at(3).toInt(), d.h);
        }
        if (d.sansSerif8) {
            // The font array holds the face name first and the point size second.
            EXPECT_EQ(t.value("font").toArray().at(0).toString().toStdString(), "MS Sans Serif");
            EXPECT_EQ(t.value("font").toArray().at(1).toInt(), 8);
        }
        const QJsonArray controls = t.value("controls").toArray();
        for (const Control& c : d.controls) {
            // The text is added when there is one, because an id of -1 alone would not tell which
            // label failed.
            SCOPED_TRACE("control " + std::to_string(c.id) + (c.text ? std::string(" ") + c.text : std::string()));
            // Collects all matches and not just the first, so that a duplicate in the template is
            // noticed by the count below.
            std::vector<QJsonObject> found;
            for (const QJsonValue& v : controls) {
                const QJsonObject o = v.toObject();
                // A numbered control matches by id alone, so a wrong text is reported later as a
                // text difference and not as a missing control. A label must carry the id -1 in
                // the template: a missing id reads as 0, and no listed control has that.
                if (o.value("id").toInt() == c.id && (c.id != -1 || Text(o) == c.text))
                    found.push_back(o);
            }
            // A label without an id may repeat (one per group); the design then lists it as often.
            std::size_t wanted = 0;
            // Counts the table entries that the same search would match. For "Z depth" in dialog
            // 234 that is 2, so the template must hold exactly two. The order of the conditions
            // matters: a string is built from other.text only when both ids are -1, and such
            // entries have a text, whereas numbered ones may hold nullptr.
            for (const Control& other : d.controls)
                wanted += other.id == c.id && (c.id != -1 || std::string(other.text) == c.text) ? 1 : 0;
            // `wanted` is at least 1, since the control counts itself, so front() below has an
            // element. Controls in the template that the table does not list go unreported.
            ASSERT_EQ(found.size(), wanted);
            // Among repeated labels the first in the template is the one examined, so a position
            // given for a repeated label would be compared with that one alone.
            const QJsonObject& o = found.front();
            if (c.text) {
                // This matters for numbered controls; a label was already matched by its text.
                EXPECT_EQ(Text(o), c.text);
            }
            const QJsonArray r = o.value("rect").toArray();
            // As with the dialog's size, one value speaks for the pair: Cancel in dialog 103 has x
            // = 7, so its y is compared with 80 as well.
            if (c.x != kAny) {
                EXPECT_EQ(r.at(0).toInt(), c.x);
                EXPECT_EQ(r.at(1).toInt(), c.y);
            }
            if (c.w != kAny) {
                EXPECT_EQ(r.at(2).toInt(), c.w);
                EXPECT_EQ(r.at(3).toInt(), c.h);
            }
        }
    }
}

TEST(DialogTemplates, EveryTemplateOfTheProgramIsDesigned)
{
    const QStringList files = QDir(QStringLiteral(":/dialogs")).entryList({QStringLiteral("*.json")});
    // Without this an empty or misnamed resource folder would pass, because the loop would have
    // nothing to check.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        // 100.json gives 100. A file name that is not a number gives 0, which no entry has, so it
        // fails as not designed.
        const unsigned id = QFileInfo(file).baseName().toUInt();
        bool designed = false;
        for (const Dialog& d : DesignedDialogs())
            designed = designed || d.id == id;
        // An EXPECT, so that one run names every template without an entry.
        EXPECT_TRUE(designed) << file.toStdString();
    }
}
