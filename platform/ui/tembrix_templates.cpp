// The program's resources as plain data: dialog templates, the menu and the string table.
#include "platform/ui/resources.h"

namespace tembrix {
namespace {

using K = ControlKind;

// What each control does, in a musician's words and with its unit; a label says the same as
// the control it names.
constexpr const char* kTipStepInterval =
    "How often a glide to a new tuning sends its next step of pitch bends, in milliseconds (10 to 1023). "
    "Shorter steps glide more smoothly and send more MIDI.";
constexpr const char* kTipTransition =
    "How long notes already sounding take to glide to a new tuning, in milliseconds (0 to 65535; "
    "0 jumps at once). Notes that start sound in their tuning at once.";
constexpr const char* kTipRebend =
    "A key let go within this many milliseconds of the last key pressed retunes the notes still "
    "held, as if it had not been played: for a wrong note brushed by mistake (0 to 1023 ms; 0 never).";
constexpr const char* kTipPatch =
    "The General MIDI instrument (program) the synth plays on all 12 pitch-class channels. A program "
    "change from the keyboard chooses it too.";
constexpr const char* kTipPortIn =
    "Where your playing comes from: a keyboard's port, or \"Tembrix In\", Tembrix's own port that "
    "other programs and patchbays connect to. Kept by its name.";
constexpr const char* kTipPortOut =
    "Where the retuned notes go: the built-in synth \"Tembrix GM Synth\", \"Tembrix Out\" for your "
    "own connections, or another synth's port. Kept by its name.";
constexpr const char* kTipTunings =
    "The tuning files (*.tux) Tembrix chooses from: for the notes you play it takes the ticked file "
    "and key in which they sound purest. Ticking or unticking one restarts relaying. Rest the pointer "
    "on a file to see its whole name.";
constexpr const char* kTipStart = "Start relaying from the MIDI port in to the MIDI port out, retuned.";
constexpr const char* kTipStop =
    "Stop relaying: notes still sounding are let go, and the recording is kept as a take in takes/ "
    "and as blahq.hp.";
constexpr const char* kTipOk = "Save these settings in settings.txt and end Tembrix.";
constexpr const char* kTipCancel =
    "End Tembrix without saving the settings (the recording is kept). Esc does the same.";
constexpr const char* kTipChnPres =
    "Drop channel pressure (aftertouch) from the keyboard, and its pitch bends too unless \"Pitch "
    "wheel\" is ticked.";
constexpr const char* kTipCenter =
    "Keep the chord centred on equal temperament: its bends are shifted so that their average, weighted "
    "by loudness, is 0 cents. The intervals stay pure; the chord drifts neither flat nor sharp.";
constexpr const char* kTipSilent =
    "Let a note whose bend has stood still for a while take its new tuning at once rather than glide: "
    "the first step may cover up to the whole transition time's worth, not one step's.";
constexpr const char* kTipBendRange =
    "The pitch-bend range in semitones (1 to 24) that Tembrix sets on the synth's 12 channels and "
    "computes every bend for. 2 suits most synths.";
constexpr const char* kTipSustain =
    "Pass the sustain pedal on; while it is down, notes you let go still count for the tuning until it "
    "comes up. Off, the pedal is dropped.";
constexpr const char* kTipDrums =
    "Pass channel 10 (drums) through unchanged on channel 10: never retuned, never copied.";
constexpr const char* kTipWheel =
    "Pass the pitch wheel on: its bend is added to the tuning bends of all 12 channels. Off, the wheel "
    "is dropped.";
constexpr const char* kTipSteady =
    "Among tunings that are equally pure, keep the one that moves the notes already sounding least: "
    "fewer audible glides, and never a less pure chord.";
constexpr const char* kTipAttack =
    "A note of a pitch class that was silent starts at its pure tuning: its bend goes out just before "
    "it, so it never slides into tune. Notes already sounding still glide.";
constexpr const char* kTipLayout =
    "Where the notes and the tuning go. Pitch-class channels: each pitch class on a channel of its own, "
    "retuned by pitch bends (General MIDI synths). MPE zone: channel 1 the zone's manager, each pitch "
    "class on a member channel (MPE synths). MIDI Tuning Standard: every note on its own channel, the "
    "tuning sent as tuning messages (synths that take them, the built-in synth among them): full "
    "polyphony, no bend range, a file's instruments kept.";
constexpr const char* kTipStrip =
    "The relay at work: running or stopped (and why), lights for input and output, the tuning file and "
    "key chosen last, and each pitch class's bend against equal temperament in cents (a bar to the left "
    "is flat, to the right sharp). Keys sounding are lit.";
constexpr const char* kTipNotice =
    "What you should know: ports that are not there, files missing, why relaying stopped.";

// Dialog 102, the relay dialog, in tab order. It grows with its window: the sliders, the tuning
// list and the strip take the width, the tuning list the height; the buttons keep to the right.
constexpr ControlTemplate kTembrixDialogControls[] = {
    {1000, K::Slider, "", 141, 20, 100, 15, kGrowX, kTipTransition},
    {1010, K::Edit, "", 103, 20, 40, 14, kFixed, kTipTransition},
    {1007, K::DropList, "", 12, 62, 128, 106, kFixed, kTipPatch},
    // The port lists: chosen from, never typed into; as wide as the room beside the tuning list
    // allows (each opened list is as wide as its longest name).
    {1008, K::DropList, "", 12, 90, 144, 104, kFixed, kTipPortIn},
    {1009, K::DropList, "", 12, 118, 144, 84, kFixed, kTipPortOut},
    {1001, K::DefPushButton, "Start Relay", 253, 10, 50, 14, kMoveX, kTipStart},
    {1002, K::PushButton, "Stop Relay", 253, 30, 50, 14, kMoveX, kTipStop},
    {1004, K::PushButton, "Play Seq", 253, 50, 50, 14, kMoveX, nullptr, true},
    {1005, K::PushButton, "Stop Playing", 253, 70, 50, 14, kMoveX, nullptr, true},
    {kIdOk, K::PushButton, "OK", 253, 103, 50, 14, kMoveX, kTipOk},
    {kIdCancel, K::PushButton, "Cancel", 253, 123, 50, 14, kMoveX, kTipCancel},
    {1003, K::CheckBox, "Filter out ChnPres", 12, 172, 74, 10, kFixed, kTipChnPres},
    {kIdStatic, K::Label, "Retune transition time", 30, 23, 69, 8, kFixed, kTipTransition},
    {kIdStatic, K::Label, "GM patch:", 13, 53, 34, 8, kFixed, kTipPatch},
    {kIdStatic, K::Label, "MIDI port in:", 13, 81, 40, 8, kFixed, kTipPortIn},
    {kIdStatic, K::Label, "MIDI port out:", 13, 109, 44, 8, kFixed, kTipPortOut},
    // At least 8 rows at this size; every row the window grows by goes to it.
    {1011, K::CheckListBox, "", 160, 62, 83, 150, kGrowX | kGrowY, kTipTunings},
    {kIdStatic, K::Label, "Tuning file(s) to use:", 160, 52, 64, 8, kFixed, kTipTunings},
    {1012, K::CheckBox, "Center tuning", 88, 172, 68, 10, kFixed, kTipCenter},
    {1013, K::CheckBox, "Silent retuning", 88, 182, 68, 10, kFixed, kTipSilent},
    {1014, K::Edit, "", 103, 5, 40, 14, kFixed, kTipStepInterval},
    {kIdStatic, K::Label, "Send retune message every ", 11, 8, 91, 8, kFixed, kTipStepInterval},
    {1015, K::Slider, "", 141, 5, 100, 15, kGrowX, kTipStepInterval},
    {1016, K::Edit, "", 103, 35, 40, 14, kFixed, kTipRebend},
    {kIdStatic, K::Label, "Rebend note off if on within", 12, 38, 89, 8, kFixed, kTipRebend},
    {1017, K::Slider, "", 141, 35, 100, 15, kGrowX, kTipRebend},
    {kIdStatic, K::Label, "Bend range", 13, 141, 40, 8, kFixed, kTipBendRange},
    {1018, K::Edit, "", 60, 138, 56, 14, kFixed, kTipBendRange},
    // Where the notes and the tuning go.
    {kIdStatic, K::Label, "Output:", 13, 157, 40, 8, kFixed, kTipLayout},
    {1026, K::DropList, "", 60, 154, 96, 50, kFixed, kTipLayout},
    // The switches of the input in the first column, those of the tuning in the second.
    {1019, K::CheckBox, "Sustain pedal", 12, 182, 74, 10, kFixed, kTipSustain},
    {1020, K::CheckBox, "Percussion through", 12, 192, 74, 10, kFixed, kTipDrums},
    {1021, K::CheckBox, "Pitch wheel", 12, 202, 74, 10, kFixed, kTipWheel},
    {1022, K::CheckBox, "Steady tuning", 88, 192, 68, 10, kFixed, kTipSteady},
    {1025, K::CheckBox, "New notes in tune", 88, 202, 68, 10, kFixed, kTipAttack},
    // Below everything that was there before: the relay at work, and what the user should know.
    {1023, K::LiveStrip, "", 7, 218, 300, 60, kMoveY | kGrowX, kTipStrip},
    {1024, K::Notice, "", 9, 282, 296, 34, kMoveY | kGrowX, kTipNotice},
};

// Dialog 100, the About box: the icon, the name, the version, the licence, the folder in use
// (filled in by the program) and an OK button.
constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, K::Icon, "", 11, 14, 20, 20, kFixed, nullptr, false, kIdrMainFrame},
    {kIdStatic, K::Label, "Tembrix", 40, 12, 160, 8},
    {kIdStatic, K::Label, "Version " TEMBRIX_VERSION, 40, 24, 160, 8},
    {kIdStatic, K::Label, "Licence: GPL-3.0-or-later", 40, 36, 160, 8, kFixed,
     "The GNU General Public License, version 3 or any later version: you may use, study, share and "
     "change Tembrix."},
    {kIdAboutFolder, K::Label, "", 40, 48, 160, 8, kFixed,
     "The folder Tembrix works in: settings.txt, the tuning files, takes/ and blahq.hp."},
    {kIdOk, K::DefPushButton, "OK", 210, 10, 50, 14},
};

constexpr DialogTemplate kDialogs[] = {
    {kIddTembrixDialog, "Tembrix", "MS Sans Serif", 8, 314, 320, kTembrixDialogControls, true},
    {kIddAboutBox, "About Tembrix", "MS Sans Serif", 8, 270, 64, kAboutControls},
};

// Menu 129: "File" with "Save and Exit" (32771, as OK) and "Quit" (32773, Ctrl+Q: asks to save
// changes); "Help" with "Tembrix manual" (32774) and "About Tembrix" (32772).
constexpr MenuItemTemplate kFileItems[] = {
    {"Save and Exit", 32771},
    {"Quit", 32773, false, "Ctrl+Q"},
};
constexpr MenuItemTemplate kHelpItems[] = {
    {"Tembrix manual", 32774, false, "F1"},
    {"About Tembrix", 32772},
};
constexpr PopupTemplate kMainMenuPopups[] = {{"File", kFileItems}, {"Help", kHelpItems}};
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
