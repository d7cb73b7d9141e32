/*
 * Checks the program's string resources against a table of expected text written out here, and
 * checks that no command id goes without a decision about its text. The first test goes from the
 * table to the program: it loads the string of each listed id and compares it. The second goes the
 * other way: it gathers ids from the menus, the tool bars, the accelerators and the string file
 * and looks each one up in the table or in the set of ids left open. A new command or string
 * therefore needs an entry in one of those two places before the tests pass. The last test stands
 * apart and checks three pop-up menu resources.
 */
#include "frame/AcceleratorTable.h"
#include "platform/qt/MenuResource.h"
#include "platform/qt/StringTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

// The string table as the program's design gives it: a command's status prompt, a line break and
// its tooltip; nullopt where a command has no string at all (its status bar stays empty).
const std::map<unsigned, std::optional<std::string>>& DesignedStrings()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A std::map keeps the first of two entries with the same key, so a second line for an
    // id would be dropped without any message.
    static const std::map<unsigned, std::optional<std::string>> table = {
        // Document template, application title, pane titles, message-box buttons.
        {128, "Corvala 3D\n\nCorvala\nCorvala Project (*.cvl)\n.CVL\nCorvala.Document\nCorvala Document"},
        {57344, "Corvala 3D"},
        {4000, "Composition"},
        {4001, "Quick Help"},
        {4002, "Source Images"},
        {4003, "Stage Lights"},
        {4004, "not used"},
        {4005, "3D Anaglyph Settings"},
        {4006, "Interactive Masking by Suggestion"},
        {9001, "&Ok"},
        {9002, "&Cancel"},
        {9003, "&Abort"},
        {9004, "&Retry"},
        {9005, "&Ignore"},
        {9007, "&Yes"},
        {9009, "&No"},
        // Tools.
        {32778, "Arrow - Move/Resize Tool\nArrow (V)"},
        {32777, "Paint Mask\nPaint Mask (B)"},
        {32776, "Erase Mask\nErase Mask (E)"},
        {32779, "Hand Tool\nHand (Alt)"},
        {32792, "Rotate Tool\nRotate (R)"},
        {32782, "Curve\nCurve (C)"},
        {32784, "Poly\nPoly (L)"},
        {32787, "Mask From Similar Hue\nMask From Hue (I)"},
        {32808, "Fill Holes in Mask- Flood Fill\nFlood Fill Mask"},
        {32809, "Fuzzy Mask from color region\nMagic Wand (W)"},
        {32823, "Free Hand Curve\nFree Hand Curve (P)"},
        {32830, "Perspective Tool\nPerspective"},
        {32832, "3D Perspective Rotate\n3D Rotate (K)"},
        {32866, "Liquify Source\nLiquify"},
        {32869, "Push and Pull Mask\nPush/Pull (H)"},
        {32915, "Stage Lights\nStage Lights"},
        {32917, "Full Interactive Auto-Masking\nInteractive Auto-Masking"},
        {32918, "Quick Object Mask\nQuick Auto-Mask"},
        {32919, "Two Point Automatic Object mask\nTwo Point Auto-Mask"},
        {32921, "Automatic Edges and Hair Brush\nAuto Hair/Edges"},
        {32927, "Lens Flare\nLens Flare"},
        {32928, std::nullopt}, // quick text
        {32772, std::nullopt}, // zoom in
        {32773, std::nullopt}, // zoom out
        // Browser, anaglyph, undo, full resolution.
        {32820, "Add Source\nAdd Source"},
        {32771, "Open Main Background\nMain Background"},
        {32916, "Anglyph 3D - 3D Export\n3D Export"},
        {57643, "Undo the last action\nUndo"},
        {57644, "Redo the previously undone action\nRedo"},
        {32780, "Render Full Size\nRender Full Resolution"},
        // Object and backdrop commands.
        {32861, "Flip the selection horizontally\nHorizontal Flip"},
        {32862, "Flip the selection vertically\nVertical Flip"},
        {32817, "Bring to front\nBring To Front"},
        {32826, "Send to back\nSend To Back"},
        {32813, "Bring forward\nBring Forward"},
        {32814, "Send backward\nSend Backward"},
        {32786, "Clone object\nCreate Clone Object"},
        {32829, std::nullopt},
        {32799, "Add Knock-Out Mask\nAdd Knock-Out mask"},
        {32800, "Edit Knock-Out Mask\nEdit Knock-Out mask"},
        {32801, "Remove Knock-Out Mask\nRemove Knock-Out Maks"},
        {32794, "Copy Knock-Out Mask\nCopy Knock-Out Mask"},
        {32802, "Paste Knock-Out Mask\nPaste Knock-Out Mask"},
        {32805, std::nullopt},
        {32811, std::nullopt},
        {32843, std::nullopt},
        {32863, std::nullopt},
        {32819, std::nullopt},
        {32822, std::nullopt},
        {32858, "Prevent Object from Moving\\Lock"},
        {32860, "Non Selectable Hard Lock\nHard Lock"},
        {32879, std::nullopt},
        {32880, std::nullopt},
        {32881, std::nullopt},
        {32883, std::nullopt},
        {32884, std::nullopt},
        {32886, std::nullopt},
        {32882, std::nullopt},
        {57634, "Copy the selection and put it on the Clipboard\nCopy"},
        {57637, "Insert Clipboard contents\nPaste"},
        {32815, std::nullopt},
        {32824, std::nullopt},
        {32825, std::nullopt},
        {32827, std::nullopt},
        {32828, std::nullopt},
        // Colour adjustments: object, backdrop, source.
        {32834, "Hue/Saturation/Lightness\nHue/Saturation/Lightness"},
        {32835, "Brightness/Contrast\nBrightness/Contrast"},
        {32836, "Levels\nLevels"},
        {32837, "Reset All Adjustmensts\nReset Adjustments"},
        {32838, std::nullopt},
        {32840, "Backdrop Brightness/Contrast\nBackdrop Brightness/Contrast"},
        {32841, "Backdrop Levels\nBackdrop Levels"},
        {32842, "Backdrop Reset all Adjustemnts"},
        {32892, std::nullopt},
        {32893, std::nullopt},
        {32894, std::nullopt},
        {32895, std::nullopt},
        // The liquify window's tool bar.
        {33117, "Move\nMove"},
        {33118, "Magnify\nMagnify"},
        {33119, "Minify\nMinify"},
        {33120, "Revert to original\nRevert"},
        {33121, "Rotate CW\nRotate CW"},
        {33122, "Rotate CCW\nRotate CCW"},
        {33123, "Add Freeze Mask\nAdd Freeze Mask"},
        {33124, "Erase Freeze mask\nErase Freeze Mask"},
    };
    return table;
}

// Commands and framework strings whose text the design leaves open: the string table may hold one.
const std::set<unsigned> kUndesigned = {
    // File, export, zoom, view and pane commands.
    57600, 57601, 57603, 57604, 57607, 57616, 57665, 32788, 32839, 32816, 32818, 32891, 32896, 32912, 32774, 32775,
    59392, 59393, 32785, 32889, 32877, 32878, 32806, 32857,
    // Mask, selection, source and liquify commands of the menus.
    32850, 32851, 32852, 32853, 32854, 32855, 32856, 32865, 32868, 32897, 32898, 32899, 32900, 32909, 32910, 32913,
    32914, 32885, 32903, 32904,
    // Remove and Info of the object menus, the lens menu, About, keys without a menu item.
    32888, 32890, 32922, 32923, 32924, 32925, 32926, 57664, 57635, 57680, 57681,
    // The framework's idle prompt and key indicators.
    57345, 59137, 59138, 59139};

// Walks a menu tree depth first and adds the ids of its leaf items to the caller's set. Submenus
// are entered at any depth; the popup item itself adds nothing, even if it carries an id.
// Separators and items with id 0 are left out, as neither is a command.
void CollectMenu(const std::vector<CMenuResource::Item>& items, std::set<unsigned>& ids)
{
    for (const CMenuResource::Item& item : items) {
        if (item.IsPopup())
            CollectMenu(item.children, ids);
        else if (!item.separator && item.id)
            ids.insert(item.id);
    }
}

// Every command id that a menu, a tool bar or an accelerator of the program gives.
std::set<unsigned> UsedCommandIds()
{
    std::set<unsigned> ids;
    // The load is checked with EXPECT because gtest's ASSERT macros return without a value and so
    // can't be used in a function that returns one. After a failed load the loop goes on with
    // whatever res.popups holds, and the menu's number is in the message.
    for (unsigned menu : {128u, 135u, 136u, 137u, 156u, 157u, 162u, 163u, 165u}) {
        CMenuResource res;
        EXPECT_TRUE(CMenuResource::Load(menu, res)) << menu;
        for (const CMenuResource::Item& popup : res.popups)
            CollectMenu(popup.children, ids);
    }
    QFile bars(QStringLiteral(":/toolbars/toolbars.json"));
    EXPECT_TRUE(bars.open(QIODevice::ReadOnly));
    const QJsonObject all = QJsonDocument::fromJson(bars.readAll()).object();
    // Each key of the JSON object is one tool bar, whose "buttons" array holds numbers. Entries of
    // 0 or below are skipped, and so is one that is no number, since toInt() gives 0 for it. Ids
    // shared with a menu merge in the set.
    for (const QString& key : all.keys())
        for (const QJsonValue& v : all.value(key).toObject().value("buttons").toArray())
            if (v.toInt() > 0)
                ids.insert(static_cast<unsigned>(v.toInt()));
    CAcceleratorTable keys;
    EXPECT_TRUE(CAcceleratorTable::Load(128, keys));
    for (const CAcceleratorTable::Entry& e : keys.entries)
        ids.insert(e.id);
    return ids;
}

// Reads the ids the string file really holds, so that strings no menu, tool bar or key refers to
// are checked as well.
std::set<unsigned> StringTableIds()
{
    QFile f(QStringLiteral(":/strings/strings.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    std::set<unsigned> ids;
    const QJsonObject strings = QJsonDocument::fromJson(f.readAll()).object().value("strings").toObject();
    // The ids are the keys of the "strings" object, written as decimal text. A key that is not a
    // number becomes 0, which neither the designed table nor kUndesigned contains, so it shows up
    // as a failure in the test that accounts for the ids.
    for (const QString& key : strings.keys())
        ids.insert(key.toUInt());
    return ids;
}

} // namespace

// Compares the whole stored string, line breaks included, for each designed id. An id listed with
// nullopt has to load as an empty string, so a text later added for such a command fails here
// until the table is changed with it.
TEST(StringTable, EveryStringIsTheDesignedText)
{
    for (const auto& [id, text] : DesignedStrings()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadResString(id), text.value_or(""));
    }
    // The parts the status bar and the tooltips take.
    EXPECT_EQ(ResStringPrompt(32916), "Anglyph 3D - 3D Export");
    // The split is made at the line break: 32916 holds "Anglyph 3D - 3D Export", a break and "3D
    // Export", which give the prompt and the tooltip.
    EXPECT_EQ(ResStringTooltip(32916), "3D Export");
    EXPECT_EQ(ResStringPrompt(32858), "Prevent Object from Moving\\Lock");
    // This text holds a backslash followed by "Lock" and no line break, so the whole of it is the
    // prompt and nothing is left for the tooltip.
    EXPECT_EQ(ResStringTooltip(32858), "");
}

// Tests membership, not text: an id in kUndesigned passes here whatever its string says, and the
// comparison in the test above never sees it unless it is in the designed table too.
TEST(StringTable, EveryCommandAndEveryStringIsAccountedFor)
{
    std::set<unsigned> ids = UsedCommandIds();
    const std::set<unsigned> strings = StringTableIds();
    // Joining the two sets covers both cases: a command that has no string yet, and a string that
    // no command uses. An id found in both is checked once.
    ids.insert(strings.begin(), strings.end());
    for (unsigned id : ids) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(DesignedStrings().count(id) || kUndesigned.count(id)) << "no designed text decided for " << id;
    }
}

// The panes' pop-up menus are loaded by resource and their single popup taken by its title.
TEST(StringTable, ThePanesPopUpMenusCarryTheirTitles)
{
    const struct {
        unsigned menu;
        const char* title;
    } menus[] = {{156, "Fix"}, {157, "Layer"}, {165, "Lens"}};
    for (const auto& m : menus) {
        CMenuResource res;
        // ASSERT ends the test at the first menu that doesn't load or doesn't have exactly one
        // popup; without the size check, popups[0] could read past the end of an empty list.
        ASSERT_TRUE(CMenuResource::Load(m.menu, res)) << m.menu;
        ASSERT_EQ(res.popups.size(), 1u) << m.menu;
        EXPECT_EQ(res.popups[0].text, m.title) << m.menu;
    }
}
