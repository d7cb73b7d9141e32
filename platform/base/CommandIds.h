#pragma once

// Every command id of the program, named once. The numbers are the ones the menus, accelerator
// tables and tool bars under res/ use; the build checks that each id used there has a name here
// (cmake/CheckCommandIds.cmake). Names: ID_<FAMILY>_<ACTION> for a family of commands (ID_FILE_,
// ID_EDIT_, ID_TOOL_ for the tools of the view, ID_MASK_, ID_OBJECT_/ID_BACKDROP_/ID_TEMP_ for the
// colour adjustments of the object, the backdrop and the source workspace, ID_FIX_, ID_LENS_,
// ID_LIQUIFY_), ID_<ACTION> otherwise. One definition per line: the check reads this file.

// Standard commands of the framework.
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_CLOSE = 57602;
constexpr unsigned ID_FILE_SAVE = 57603;
constexpr unsigned ID_FILE_SAVE_AS = 57604;
constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
constexpr unsigned ID_FILE_PRINT = 57607;
constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
constexpr unsigned ID_FILE_MRU_FILE4 = 57619;
constexpr unsigned ID_EDIT_COPY = 57634;
constexpr unsigned ID_EDIT_CUT = 57635;
constexpr unsigned ID_EDIT_PASTE = 57637;
constexpr unsigned ID_EDIT_UNDO = 57643;
constexpr unsigned ID_EDIT_REDO = 57644;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;
constexpr unsigned ID_NEXT_PANE = 57680;
constexpr unsigned ID_PREV_PANE = 57681;
constexpr unsigned ID_INDICATOR_CAPS = 59137;
constexpr unsigned ID_INDICATOR_NUM = 59138;
constexpr unsigned ID_INDICATOR_SCRL = 59139;
constexpr unsigned ID_VIEW_TOOLBAR = 59392;
constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

// File, import and export.
constexpr unsigned ID_EXPORT_DRAFT = 32788;
constexpr unsigned ID_EXPORT_FULL_RESOLUTION = 32839;
constexpr unsigned ID_ANAGLYPH_3D = 32916; // "Export 3D...": toggles the stereo (anaglyph) mode
constexpr unsigned ID_ADD_BACKDROP = 32771;
constexpr unsigned ID_ADD_SOURCE = 32820;
constexpr unsigned ID_LOAD_PNG32 = 32816;
constexpr unsigned ID_SAVE_PNG32 = 32818;
constexpr unsigned ID_LOAD_MASK_ONLY = 32891;
constexpr unsigned ID_RELOAD_FROM_ORIGINAL = 32896;
constexpr unsigned ID_AUTO_ROTATE_JPEG = 32912;
constexpr unsigned ID_BACKDROP_TO_SOURCE = 32815;

// View: zoom, render, overlays, panes and layout, help.
constexpr unsigned ID_ZOOM_IN = 32772;
constexpr unsigned ID_ZOOM_OUT = 32773;
constexpr unsigned ID_ZOOM_ACTUAL = 32774;
constexpr unsigned ID_ZOOM_FIT = 32775;
constexpr unsigned ID_RENDER_FULL_RESOLUTION = 32780;
constexpr unsigned ID_SHOW_KNOCKOUT_OVERLAY = 32857;
constexpr unsigned ID_SHOW_SELECTION_VECTORS = 32909;
constexpr unsigned ID_SHOW_CURVE_VECTORS = 32910;
constexpr unsigned ID_SHOW_QUICK_HELP = 32785;
constexpr unsigned ID_SHOW_TUTORIAL = 32889;
constexpr unsigned ID_SHOW_COMPOSITION_PANE = 32877;
constexpr unsigned ID_SHOW_SOURCE_PANE = 32878;
constexpr unsigned ID_RESET_LAYOUT = 32806;
constexpr unsigned ID_CUSTOMIZE = 35001;
constexpr unsigned ID_OPEN_MANUAL = 32901;
constexpr unsigned ID_HOME_PAGE = 32902;

// The view's tools.
constexpr unsigned ID_TOOL_ARROW = 32778;
constexpr unsigned ID_TOOL_PAINT_MASK = 32777;
constexpr unsigned ID_TOOL_ERASE_MASK = 32776;
constexpr unsigned ID_TOOL_HAND = 32779;
constexpr unsigned ID_TOOL_ROTATE = 32792;
constexpr unsigned ID_TOOL_CURVE = 32782;
constexpr unsigned ID_TOOL_POLY = 32784;
constexpr unsigned ID_TOOL_FROM_HUE = 32787;
constexpr unsigned ID_TOOL_FLOOD_FILL = 32808;
constexpr unsigned ID_TOOL_MAGIC_WAND = 32809;
constexpr unsigned ID_TOOL_FREEHAND_CURVE = 32823;
constexpr unsigned ID_TOOL_PERSPECTIVE = 32830;
constexpr unsigned ID_TOOL_ROTATE_3D = 32832;
constexpr unsigned ID_TOOL_PUSH_PULL = 32869;
constexpr unsigned ID_TOOL_STAGE_LIGHTS = 32915;
constexpr unsigned ID_TOOL_INTERACTIVE_AUTO_MASK = 32917;
constexpr unsigned ID_TOOL_QUICK_AUTO_MASK = 32918;
constexpr unsigned ID_TOOL_TWO_POINT_AUTO_MASK = 32919;
constexpr unsigned ID_TOOL_HAIR_BRUSH = 32921;
// The masking-guide bar's ends of an interactive auto-masking run, carried out by the active view.
constexpr unsigned ID_AUTO_MASK_APPLY = 33130;
constexpr unsigned ID_AUTO_MASK_APPLY_ADD = 33131;
constexpr unsigned ID_AUTO_MASK_CANCEL = 33132;
constexpr unsigned ID_TOOL_LENS_FLARE = 32927;
constexpr unsigned ID_TEXT = 32928;
constexpr unsigned ID_LIQUIFY = 32866;
constexpr unsigned ID_REMOVE_LIQUIFY = 32868;

// Objects: depth order, clones, visibility, resets, knock-out masks.
constexpr unsigned ID_FLIP_HORIZONTAL = 32861;
constexpr unsigned ID_FLIP_VERTICAL = 32862;
constexpr unsigned ID_BRING_TO_FRONT = 32817;
constexpr unsigned ID_SEND_TO_BACK = 32826;
constexpr unsigned ID_BRING_FORWARD = 32813;
constexpr unsigned ID_SEND_BACKWARD = 32814;
constexpr unsigned ID_CREATE_CLONE = 32786;
constexpr unsigned ID_CREATE_SHADOW_CLONE = 32829;
constexpr unsigned ID_HIDE_OBJECT = 32819;
constexpr unsigned ID_SHOW_ALL = 32822;
constexpr unsigned ID_LOCK_OBJECT = 32858;
constexpr unsigned ID_FULL_LOCK_OBJECT = 32860;
constexpr unsigned ID_RESET_POSITION = 32863;
constexpr unsigned ID_RESET_SIZE = 32811;
constexpr unsigned ID_RESET_ROTATION = 32805;
constexpr unsigned ID_RESET_3D = 32843;
constexpr unsigned ID_REMOVE_OBJECT = 32888;
constexpr unsigned ID_OBJECT_INFO = 32890;
constexpr unsigned ID_KNOCKOUT_ADD = 32799;
constexpr unsigned ID_KNOCKOUT_EDIT = 32800;
constexpr unsigned ID_KNOCKOUT_REMOVE = 32801;
constexpr unsigned ID_KNOCKOUT_COPY = 32794;
constexpr unsigned ID_KNOCKOUT_PASTE = 32802;

// Blend-depth fixes of the selected object.
constexpr unsigned ID_FIX_OFF = 32882;
constexpr unsigned ID_FIX_HARD_SMUDGE = 32879;
constexpr unsigned ID_FIX_SOFTER_SMUDGE = 32880;
constexpr unsigned ID_FIX_SOFT_SMUDGE = 32881;
constexpr unsigned ID_FIX_HARD_MASK = 32883;
constexpr unsigned ID_FIX_HALO = 32884;
constexpr unsigned ID_FIX_NEEDS_GOOD_MASK = 32885;
constexpr unsigned ID_FIX_FEATHER_MASK = 32886;

// Colour adjustments of the selected object, the backdrop and the source workspace (temporary).
constexpr unsigned ID_OBJECT_HUE_SATURATION = 32834;
constexpr unsigned ID_OBJECT_BRIGHTNESS_CONTRAST = 32835;
constexpr unsigned ID_OBJECT_LEVELS = 32836;
constexpr unsigned ID_OBJECT_COLOR_RESET = 32837;
constexpr unsigned ID_BACKDROP_HUE_SATURATION = 32838;
constexpr unsigned ID_BACKDROP_BRIGHTNESS_CONTRAST = 32840;
constexpr unsigned ID_BACKDROP_LEVELS = 32841;
constexpr unsigned ID_BACKDROP_COLOR_RESET = 32842;
constexpr unsigned ID_TEMP_HUE_SATURATION = 32892;
constexpr unsigned ID_TEMP_BRIGHTNESS_CONTRAST = 32894;
constexpr unsigned ID_TEMP_LEVELS = 32895;
constexpr unsigned ID_TEMP_COLOR_RESET = 32893;

// Backdrop.
constexpr unsigned ID_BACKDROP_ROTATE_CW = 32824;
constexpr unsigned ID_BACKDROP_ROTATE_CCW = 32825;
constexpr unsigned ID_BACKDROP_FLIP_HORIZONTAL = 32827;
constexpr unsigned ID_BACKDROP_FLIP_VERTICAL = 32828;

// Mask operations.
constexpr unsigned ID_MASK_CLEAR = 32850;
constexpr unsigned ID_MASK_FEATHER = 32851;
constexpr unsigned ID_MASK_BLUR = 32852;
constexpr unsigned ID_MASK_SHRINK = 32853;
constexpr unsigned ID_MASK_EXPAND = 32854;
constexpr unsigned ID_MASK_INVERT = 32855;
constexpr unsigned ID_MASK_SHARPEN = 32856;
constexpr unsigned ID_MASK_FUZZY_EXPAND = 32903;
constexpr unsigned ID_MASK_FUZZY_SHRINK = 32904;
constexpr unsigned ID_MASK_REMOVE_SPECKS = 32913;
constexpr unsigned ID_MASK_FROM_INTENSITY = 32914;

// Selection path.
constexpr unsigned ID_SELECTION_FROM_CURVE = 32865;
constexpr unsigned ID_INVERT_SELECTION = 32897;
constexpr unsigned ID_REMOVE_SELECTION = 32898;
constexpr unsigned ID_DISABLE_SELECTION = 32899;
constexpr unsigned ID_ENABLE_SELECTION = 32900;

// Lens blur menu of the stereo settings.
constexpr unsigned ID_LENS_REAL_BLUR = 32922;
constexpr unsigned ID_LENS_SIMPLE_BLUR = 32923;
constexpr unsigned ID_LENS_TOP_DEFOCUS = 32924;
constexpr unsigned ID_LENS_BOTTOM_DEFOCUS = 32925;
constexpr unsigned ID_LENS_HIGH_BLOOM_BLUR = 32926;

// Tool bar of the liquify window.
constexpr unsigned ID_LIQUIFY_MOVE = 33117;
constexpr unsigned ID_LIQUIFY_MAGNIFY = 33118;
constexpr unsigned ID_LIQUIFY_MINIFY = 33119;
constexpr unsigned ID_LIQUIFY_REVERT = 33120;
constexpr unsigned ID_LIQUIFY_ROTATE_CW = 33121;
constexpr unsigned ID_LIQUIFY_ROTATE_CCW = 33122;
constexpr unsigned ID_LIQUIFY_ADD_FREEZE = 33123;
constexpr unsigned ID_LIQUIFY_ERASE_FREEZE = 33124;

// String ids of the framework: the application title (the caption of message boxes) and the
// status bar's idle text.
constexpr unsigned AFX_IDS_APP_TITLE = 57344;
constexpr unsigned AFX_IDS_IDLEMESSAGE = 57345;
