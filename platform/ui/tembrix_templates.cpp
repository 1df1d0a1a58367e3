// The program's resources as plain data: dialog templates, the menu and the string table.
#include "platform/ui/resources.h"

namespace tembrix {
namespace {

using K = ControlKind;

// Dialog 102, the relay dialog, in tab order.
constexpr ControlTemplate kTembrixDialogControls[] = {
    {1000, K::Slider, "", 141, 20, 100, 15},
    {1010, K::Edit, "", 103, 20, 40, 14},
    {1007, K::DropList, "", 12, 62, 128, 106},
    // The port lists: chosen from, never typed into; as wide as the room beside the tuning list
    // allows (each opened list is as wide as its longest name).
    {1008, K::DropList, "", 12, 90, 144, 104},
    {1009, K::DropList, "", 12, 118, 144, 84},
    {1001, K::DefPushButton, "Start Relay", 253, 10, 50, 14},
    {1002, K::PushButton, "Stop Relay", 253, 30, 50, 14},
    {1004, K::PushButton, "Play Seq", 253, 50, 50, 14, true},
    {1005, K::PushButton, "Stop Playing", 253, 70, 50, 14, true},
    {kIdOk, K::PushButton, "OK", 253, 103, 50, 14},
    {kIdCancel, K::PushButton, "Cancel", 253, 123, 50, 14},
    {1003, K::CheckBox, "Filter out ChnPres", 161, 106, 75, 10},
    {kIdStatic, K::Label, "Retune transition time", 30, 23, 69, 8},
    {kIdStatic, K::Label, "GM patch:", 13, 53, 34, 8},
    {kIdStatic, K::Label, "MIDI port in:", 13, 81, 40, 8},
    {kIdStatic, K::Label, "MIDI port out:", 13, 109, 44, 8},
    {1011, K::CheckListBox, "", 160, 62, 74, 40},
    {kIdStatic, K::Label, "Tuning file(s) to use:", 160, 52, 64, 8},
    {1012, K::CheckBox, "Center tuning", 161, 116, 58, 10},
    {1013, K::CheckBox, "Silent retuning", 161, 126, 61, 10},
    {1014, K::Edit, "", 103, 5, 40, 14},
    {kIdStatic, K::Label, "Send retune message every ", 11, 8, 91, 8},
    {1015, K::Slider, "", 141, 5, 100, 15},
    {1016, K::Edit, "", 103, 35, 40, 14},
    {kIdStatic, K::Label, "Rebend note off if on within", 12, 38, 89, 8},
    {1017, K::Slider, "", 141, 35, 100, 15},
    {kIdStatic, K::Label, "Bend range", 13, 141, 40, 8},
    {1018, K::Edit, "", 60, 138, 56, 14},
    {1019, K::CheckBox, "Sustain pedal", 161, 136, 75, 10},
    {1020, K::CheckBox, "Percussion through", 161, 146, 75, 10},
    {1021, K::CheckBox, "Pitch wheel", 161, 156, 75, 10},
    {1022, K::CheckBox, "Steady tuning", 161, 166, 75, 10},
    // Below everything that was there before: the relay at work, and what the user should know.
    {1023, K::LiveStrip, "", 7, 182, 300, 60},
    {1024, K::Notice, "", 9, 246, 296, 26},
};

// Dialog 100, the About box: the icon, the name, the version and an OK button.
constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, K::Icon, "", 11, 14, 20, 20, false, kIdrMainFrame},
    {kIdStatic, K::Label, "Tembrix", 40, 12, 120, 8},
    {kIdStatic, K::Label, "Version " TEMBRIX_VERSION, 40, 24, 120, 8},
    {kIdOk, K::DefPushButton, "OK", 160, 10, 50, 14},
};

constexpr DialogTemplate kDialogs[] = {
    {kIddTembrixDialog, "Tembrix", "MS Sans Serif", 8, 314, 276, kTembrixDialogControls},
    {kIddAboutBox, "About Tembrix", "MS Sans Serif", 8, 220, 42, kAboutControls},
};

// Menu 129: "File" with "About" (32772, right-justified) and "Exit" (32771).
constexpr MenuItemTemplate kFileItems[] = {
    {"About", 32772, true},
    {"Exit", 32771},
};
constexpr PopupTemplate kMainMenuPopups[] = {{"File", kFileItems}};
constexpr MenuTemplate kMenus[] = {{kIdrMenu, kMainMenuPopups}};

struct StringEntry {
    int id;
    const char* text;
};
constexpr StringEntry kStrings[] = {{kIdsAboutBox, "&About Tembrix..."}};

}  // namespace

const DialogTemplate* findDialogTemplate(int id) {
    for (const DialogTemplate& d : kDialogs)
        if (d.id == id) return &d;
    return nullptr;
}

const MenuTemplate* findMenuTemplate(int id) {
    for (const MenuTemplate& m : kMenus)
        if (m.id == id) return &m;
    return nullptr;
}

std::string loadString(int id) {
    for (const StringEntry& s : kStrings)
        if (s.id == id) return s.text;
    return "";
}

}  // namespace tembrix
