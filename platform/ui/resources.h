#pragma once

#include <span>
#include <string>

namespace tembrix {

// Resource ids of the program.
constexpr int kIddAboutBox = 100;
constexpr int kIdsAboutBox = 101;
constexpr int kIddTembrixDialog = 102;
constexpr int kIdrMainFrame = 128;  // the application icon
constexpr int kIdrMenu = 129;
constexpr int kIdmAboutBox = 16;  // system menu item "&About Tembrix..."
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdStatic = -1;         // a label without id
constexpr int kIdAboutFolder = 1101;  // the About box's line naming the folder in use

enum class ControlKind {
    Label,  // static text
    Icon,   // static icon; text holds nothing, iconId the icon resource
    PushButton,
    DefPushButton,  // the default push button: Enter presses it while it is enabled
    CheckBox,       // toggles itself when clicked
    Edit,           // single line, scrolls horizontally
    Slider,         // horizontal, no ticks
    DropList,       // drop-down list: choose only
    DropCombo,      // drop-down combo box: editable text over the list
    CheckListBox,   // sorted case-insensitively, a check box per item, notifying
    Notice,         // static text of several lines, wrapped at the control's width
    LiveStrip,      // the relay at work: running, activity, the tuning, the 12 pitch classes
};

// How a control follows a dialog that has grown past its template size: by the pixels the
// client area has grown, each flag moves the control (Move) or one of its far edges (Grow).
enum Anchor : int {
    kFixed = 0,
    kGrowX = 1,  // the right edge follows the dialog's right edge
    kGrowY = 2,  // the bottom edge follows the dialog's bottom edge
    kMoveX = 4,  // the whole control follows the right edge
    kMoveY = 8,  // the whole control follows the bottom edge
};

// One control of a dialog template. Positions and sizes are in dialog units. For the drop-down
// kinds the height is that of the opened list; the closed box takes the height of one line.
// tip: what the control does, shown when the pointer rests on it (null: none).
struct ControlTemplate {
    int id = 0;
    ControlKind kind{};
    const char* text = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    int anchor = kFixed;
    const char* tip = nullptr;
    bool hidden = false;
    int iconId = 0;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontFace;  // a face name as the template gives it; mapped to a font we have
    int fontPoints;
    int cx, cy;                                 // client size in dialog units
    std::span<const ControlTemplate> controls;  // in tab order
    // The window may grow past cx, cy (never shrink below them); the controls follow their anchors.
    bool resizable = false;
};

struct MenuItemTemplate {
    const char* text = nullptr;  // null for a separator
    int id = 0;
    bool rightJustify = false;
    const char* shortcut = nullptr;  // a key sequence as Qt spells it ("Ctrl+Q"), or none
};

struct PopupTemplate {
    const char* text;
    std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
    int id;
    std::span<const PopupTemplate> popups;
};

// The resources compiled into the program. Each returns null (or "") for an unknown id.
const DialogTemplate* findDialogTemplate(int id);
const MenuTemplate* findMenuTemplate(int id);
std::string loadString(int id);

}  // namespace tembrix
