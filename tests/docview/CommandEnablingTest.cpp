/*
 * Starts the whole application and asks the main frame's command router, id by id, whether a
 * command is enabled. The ids are not listed by hand for this: they are read from the actions of
 * the live menu bar and the two tool bars, so a command added there is covered at once. One test
 * looks for commands that are enabled but that no handler takes, the other compares the enabling
 * with a table of rules while the program is led through four states. Both load pictures from a
 * sample folder, and the states must be reached in the order written, since each builds on the one
 * before.
 */
#include "DocviewFixture.h"

#include "composition/Composition.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdlib>
#include <set>

namespace {

using CommandEnablingTest = DocviewFixture;

// The fallback is a relative path, so without CORVALA_SAMPLES the tests find their pictures only
// when run from the folder that holds data/Samples.
std::string Samples()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null,
    // hence the test before the return.
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

// Walks the menu depth first and adds to ids without clearing it, so one map can gather several
// menus. An id met twice keeps its first text, because emplace does not overwrite.
void CollectMenu(QMenu* menu, std::map<unsigned, std::string>& ids)
{
    for (QAction* a : menu->actions()) {
        // An entry that opens a submenu is followed, not recorded. An action without a number in
        // its data reads as 0 and is skipped like a separator.
        if (a->menu())
            CollectMenu(a->menu(), ids);
        else if (!a->isSeparator() && a->data().toUInt() != 0)
            ids.emplace(a->data().toUInt(), a->text().toStdString());
    }
}

} // namespace

// A command the program shows is either enabled and handled, or greyed: with a project loaded, in
// both edit modes, no enabled command of a menu or a tool bar may fall through every handler.
TEST_F(CommandEnablingTest, NoEnabledMenuOrToolBarCommandIsInert)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CMainFrame& frame = *app.GetMainFrame();
    QApplication::processEvents();
    // Both loads must succeed: a greyed command passes the check below whatever its handlers, so a
    // program without an object to act on would prove little.
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/rocket.jpg"));
    ASSERT_GT(doc.AddSource(Samples() + "/chelsea.png"), 0);

    // Keyed by id, so a command found in a menu and on a tool bar is checked once, under its menu
    // text, as the menus are gathered first.
    std::map<unsigned, std::string> ids;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu())
            CollectMenu(a->menu(), ids);
    for (const char* name : {"Standard", "Tools"}) {
        QToolBar* bar = frame.ToolBar(name);
        ASSERT_NE(bar, nullptr) << name;
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->data().toUInt() != 0)
                ids.emplace(a->data().toUInt(), a->toolTip().toStdString());
    }
    // Guards against an empty success: if the walk found few or no commands, the loop below would
    // pass without checking much.
    ASSERT_GT(ids.size(), 100u);

    for (EditMode mode : {CCorvalaDoc::EditSource, CCorvalaDoc::EditComposition}) {
        doc.SetEditMode(mode);
        // Written after the mode switch, so nothing the switch does to the selection can undo it.
        if (mode == CCorvalaDoc::EditComposition)
            doc.m_composition.m_nSelectedId = doc.m_workspace.GetCurrentObjectId(); // object commands apply
        // Without this a refused switch would check the same mode twice and leave the other one
        // untested.
        ASSERT_EQ(doc.m_nEditMode, mode);
        for (const auto& [id, text] : ids) {
            CCmdUI ui(id);
            frame.Router().Update(ui);
            // Fails for one combination only, enabled without a handler; a greyed command may have
            // a handler or none. EXPECT rather than ASSERT lets one run name each offending
            // command.
            EXPECT_FALSE(ui.IsEnabled() && !frame.Router().Handles(id))
                << "enabled without a handler: " << id << " \"" << text << "\" in edit mode " << static_cast<int>(mode);
        }
    }
}

// The enabling of every command of the menus and tool bars, held against the program's rules in
// four states: nothing loaded, a backdrop with a source and nothing selected, the source selected,
// and the source being edited. Nothing in these states has a knock-out mask, a liquify map, a
// selection path, a closed curve, a colour adjustment, an undo step or anything copied.
TEST_F(CommandEnablingTest, EveryCommandIsEnabledByItsRule)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CMainFrame& frame = *app.GetMainFrame();
    QApplication::processEvents();

    // The facts the rules depend on. The defaults describe a program in composition mode with
    // nothing loaded.
    struct State {
        bool source = false;   // edit mode: source editing
        bool selected = false; // composition: an object is selected
        bool render = false;   // the composition holds a rendered draft
        bool current = false;  // source editing: a current object
    };
    using Rule = bool (*)(const State&);
    // The rules capture nothing, so they convert to plain function pointers and can share the
    // table with the lambdas written inline there. A rule that captured a variable would not
    // compile.
    const Rule always = [](const State&) { return true; };
    const Rule source = [](const State& s) { return s.source; };
    // Holds with nothing loaded too, so the backdrop commands are expected to be enabled before
    // there is a backdrop.
    const Rule composition = [](const State& s) { return !s.source; };
    // Of the four states only "a source selected" satisfies this.
    const Rule compSelected = [](const State& s) { return !s.source && s.selected; };
    // Means never in these four states. A new state with, say, an undo step would need a real rule
    // for the commands listed with this one.
    const Rule never = [](const State&) { return false; };
    // One rule for each id. ID_REMOVE_OBJECT, for example, looks at selected in composition mode
    // and at current in source editing: greyed in the first two states, enabled in the last two.
    const std::map<unsigned, Rule> rules = {
        // Files, panes, layouts, help: always.
        {ID_FILE_NEW, always}, {ID_FILE_OPEN, always}, {ID_FILE_SAVE, always}, {ID_FILE_SAVE_AS, always},
        {ID_APP_EXIT, always}, {ID_APP_ABOUT, always}, {ID_VIEW_TOOLBAR, always}, {ID_VIEW_STATUS_BAR, always},
        {ID_SHOW_QUICK_HELP, always}, {ID_SHOW_TUTORIAL, always}, {ID_SHOW_COMPOSITION_PANE, always},
        {ID_SHOW_SOURCE_PANE, always}, {ID_RESET_LAYOUT, always}, {ID_AUTO_ROTATE_JPEG, always},
        {ID_LOAD_PNG32, always},
        // The document's exports and source commands.
        {ID_EXPORT_DRAFT, [](const State& s) { return s.render; }},
        {ID_EXPORT_FULL_RESOLUTION, [](const State& s) { return s.render; }},
        {ID_SAVE_PNG32, source}, {ID_LOAD_MASK_ONLY, source}, {ID_RELOAD_FROM_ORIGINAL, source},
        {ID_MASK_CLEAR, source}, {ID_MASK_FEATHER, source}, {ID_MASK_BLUR, source}, {ID_MASK_SHRINK, source},
        {ID_MASK_EXPAND, source}, {ID_MASK_INVERT, source}, {ID_MASK_SHARPEN, source},
        // Tools.
        {ID_TOOL_ARROW, always}, {ID_TOOL_PAINT_MASK, always}, {ID_TOOL_HAND, always},
        {ID_TOOL_ERASE_MASK, source}, {ID_TOOL_CURVE, source}, {ID_TOOL_POLY, source},
        {ID_TOOL_FREEHAND_CURVE, source}, {ID_TOOL_FROM_HUE, source}, {ID_TOOL_FLOOD_FILL, source},
        {ID_TOOL_MAGIC_WAND, source}, {ID_TOOL_PUSH_PULL, source}, {ID_TOOL_INTERACTIVE_AUTO_MASK, source},
        {ID_TOOL_QUICK_AUTO_MASK, source}, {ID_TOOL_TWO_POINT_AUTO_MASK, source}, {ID_TOOL_HAIR_BRUSH, source},
        {ID_TOOL_ROTATE, composition}, {ID_TOOL_PERSPECTIVE, composition}, {ID_TOOL_ROTATE_3D, composition},
        {ID_TOOL_STAGE_LIGHTS, composition}, {ID_TOOL_LENS_FLARE, composition},
        {ID_LIQUIFY, source}, {ID_REMOVE_LIQUIFY, never},
        {ID_ADD_SOURCE, always}, {ID_ADD_BACKDROP, always},
        {ID_ZOOM_IN, always}, {ID_ZOOM_OUT, always}, {ID_ZOOM_ACTUAL, always}, {ID_ZOOM_FIT, always},
        {ID_RENDER_FULL_RESOLUTION, always}, {ID_SHOW_ALL, always},
        {ID_EDIT_UNDO, never}, {ID_EDIT_REDO, never},
        // Object commands.
        {ID_FLIP_HORIZONTAL, compSelected}, {ID_FLIP_VERTICAL, compSelected}, {ID_BRING_FORWARD, compSelected},
        {ID_SEND_BACKWARD, compSelected}, {ID_BRING_TO_FRONT, compSelected}, {ID_SEND_TO_BACK, compSelected},
        {ID_CREATE_CLONE, compSelected}, {ID_CREATE_SHADOW_CLONE, compSelected}, {ID_RESET_ROTATION, compSelected},
        {ID_RESET_SIZE, compSelected}, {ID_RESET_3D, compSelected}, {ID_RESET_POSITION, compSelected},
        {ID_KNOCKOUT_ADD, compSelected}, {ID_KNOCKOUT_EDIT, never}, {ID_KNOCKOUT_REMOVE, never},
        {ID_KNOCKOUT_COPY, never}, {ID_KNOCKOUT_PASTE, never},
        {ID_EDIT_COPY, [](const State& s) { return s.source || s.selected; }}, {ID_EDIT_PASTE, never},
        {ID_HIDE_OBJECT, compSelected}, {ID_LOCK_OBJECT, compSelected}, {ID_FULL_LOCK_OBJECT, compSelected},
        {ID_FIX_HARD_SMUDGE, compSelected}, {ID_FIX_SOFTER_SMUDGE, compSelected}, {ID_FIX_SOFT_SMUDGE, compSelected},
        {ID_FIX_HARD_MASK, compSelected}, {ID_FIX_HALO, compSelected}, {ID_FIX_OFF, compSelected},
        {ID_FIX_FEATHER_MASK, compSelected},
        {ID_REMOVE_OBJECT, [](const State& s) { return s.source ? s.current : s.selected; }},
        {ID_OBJECT_INFO, [](const State& s) { return s.source ? s.current : s.selected; }},
        {ID_OBJECT_HUE_SATURATION, compSelected}, {ID_OBJECT_BRIGHTNESS_CONTRAST, compSelected},
        {ID_OBJECT_LEVELS, compSelected}, {ID_OBJECT_COLOR_RESET, never},
        {ID_BACKDROP_HUE_SATURATION, composition}, {ID_BACKDROP_BRIGHTNESS_CONTRAST, composition},
        {ID_BACKDROP_LEVELS, composition}, {ID_BACKDROP_COLOR_RESET, composition},
        {ID_TEMP_HUE_SATURATION, source}, {ID_TEMP_BRIGHTNESS_CONTRAST, source}, {ID_TEMP_LEVELS, source},
        {ID_TEMP_COLOR_RESET, source},
        {ID_BACKDROP_TO_SOURCE, composition}, {ID_BACKDROP_ROTATE_CW, composition},
        {ID_BACKDROP_ROTATE_CCW, composition}, {ID_BACKDROP_FLIP_HORIZONTAL, composition},
        {ID_BACKDROP_FLIP_VERTICAL, composition}, {ID_TEXT, composition},
        // Selection and mask menus.
        {ID_SELECTION_FROM_CURVE, never}, {ID_INVERT_SELECTION, never}, {ID_REMOVE_SELECTION, never},
        {ID_DISABLE_SELECTION, never}, {ID_ENABLE_SELECTION, never}, {ID_SHOW_SELECTION_VECTORS, never},
        {ID_SHOW_CURVE_VECTORS, source}, {ID_MASK_FUZZY_EXPAND, source}, {ID_MASK_FUZZY_SHRINK, source},
        {ID_MASK_REMOVE_SPECKS, source}, {ID_MASK_FROM_INTENSITY, source},
        {ID_SHOW_KNOCKOUT_OVERLAY, always}, {ID_ANAGLYPH_3D, always},
        // Greyed placeholders of the menu resource.
        {ID_FILE_MRU_FILE1, never}, {ID_FIX_NEEDS_GOOD_MASK, never},
    };

    // Every command a menu or a tool bar shows has its rule here.
    std::map<unsigned, std::string> shown;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu())
            CollectMenu(a->menu(), shown);
    for (const char* name : {"Standard", "Tools"})
        for (QAction* a : frame.ToolBar(name)->actions())
            if (!a->isSeparator() && a->data().toUInt() != 0)
                shown.emplace(a->data().toUInt(), a->toolTip().toStdString());
    // Works in one direction: a shown command without a rule fails here, while a rule for a
    // command that is not shown is still checked below.
    for (const auto& [id, text] : shown)
        EXPECT_TRUE(rules.count(id)) << "no rule for " << id << " \"" << text << "\"";

    // Compares the mode and the render buffer with the document before trying the rules; selected
    // and current are taken on the caller's word. A failed ASSERT leaves only this lambda, so the
    // later states still run.
    const auto check = [&](const char* what, const State& state) {
        SCOPED_TRACE(what);
        ASSERT_EQ(doc.m_nEditMode, state.source ? CCorvalaDoc::EditSource : CCorvalaDoc::EditComposition);
        ASSERT_EQ(doc.m_composition.m_main.IsValid() != 0, state.render);
        for (const auto& [id, rule] : rules) {
            CCmdUI ui(id);
            frame.Router().Update(ui);
            // The text is looked up only when the expectation fails; for a command that is not
            // shown, the lookup adds an empty text, which is why shown is not const.
            EXPECT_EQ(ui.IsEnabled(), rule(state)) << id << " \"" << shown[id] << "\"";
        }
    };
    // Has to come before the loads, while the composition has no rendered draft.
    check("nothing loaded", {});

    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/rocket.jpg"));
    ASSERT_GT(doc.AddSource(Samples() + "/chelsea.png"), 0);
    // Set outright, so it does not matter which mode adding a source leaves behind.
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    // Kept because the selection is cleared next and must return to this object for the third
    // state.
    const int id = doc.m_workspace.GetCurrentObjectId();
    doc.m_composition.m_nSelectedId = 0;
    // Undo and redo are expected to be greyed throughout, so placement steps left by the loading
    // must go. The mask steps, which undo uses in source editing, are checked on the next line.
    doc.m_composition.ClearPlacementUndo();
    ASSERT_FALSE(doc.m_workspace.CanUndoMask());
    // Fields not named stay false. From here on render is true, since the backdrop has produced a
    // draft.
    check("nothing selected", {.render = true});
    doc.m_composition.m_nSelectedId = id;
    check("a source selected", {.selected = true, .render = true});
    doc.SetEditMode(CCorvalaDoc::EditSource);
    check("source editing", {.source = true, .render = true, .current = true});
}
