#pragma once

// The ids of the relay dialog's controls, commands and messages, shared by the dialog logic and
// the window that shows it.
namespace tembrix::dlg {

// Controls.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kSliderTransition = 1000;
inline constexpr int kStartRelay = 1001;
inline constexpr int kStopRelay = 1002;
inline constexpr int kCheckChnPres = 1003;
inline constexpr int kPlaySeq = 1004;      // hidden; does nothing
inline constexpr int kStopPlaying = 1005;  // hidden; does nothing
inline constexpr int kComboPatch = 1007;
inline constexpr int kComboPortIn = 1008;
inline constexpr int kComboPortOut = 1009;
inline constexpr int kEditTransition = 1010;
inline constexpr int kListTunings = 1011;
inline constexpr int kCheckCtrTune = 1012;
inline constexpr int kCheckSilentTune = 1013;
inline constexpr int kEditStepInterval = 1014;
inline constexpr int kSliderStepInterval = 1015;
inline constexpr int kEditRebend = 1016;
inline constexpr int kSliderRebend = 1017;
inline constexpr int kEditBendRange = 1018;
inline constexpr int kCheckSustain = 1019;
inline constexpr int kCheckDrumsThrough = 1020;
inline constexpr int kCheckPitchWheel = 1021;
inline constexpr int kCheckSteadyTune = 1022;
inline constexpr int kLiveView = 1023;     // the strip that shows the relay at work
inline constexpr int kTextNotice = 1024;   // what the user must know: missing ports and files
inline constexpr int kCheckAttack = 1025;  // "New notes in tune"
inline constexpr int kComboLayout = 1026;  // "Output:", the output layout

// Menu commands and the system menu item.
inline constexpr int kMenuExit = 32771;
inline constexpr int kMenuAbout = 32772;
inline constexpr int kQuit = 32773;        // Ctrl+Q, File > Quit and the window's close button
inline constexpr int kMenuManual = 32774;  // Help > Tembrix manual
inline constexpr int kSysAbout = 16;

// Messages of the dialog's own (WM_USER + 50 ...).
inline constexpr int kMsgStopRelay = 1074;
inline constexpr int kMsgOk = 1075;
inline constexpr int kMsgCancel = 1076;
inline constexpr int kMsgDevicesChanged = 1077;  // MIDI ports came or went
inline constexpr int kMsgJournalChanged = 1078;  // the recording journal failed, or works again
inline constexpr int kMsgSession = 1079;         // the session manager asked something

// Notification codes of a command; the same numbers as the dialog framework's.
inline constexpr int kClicked = 0;
inline constexpr int kSelChange = 1;
inline constexpr int kDblClk = 2;
inline constexpr int kSelCancel = 3;
inline constexpr int kSetFocus = 4;
inline constexpr int kKillFocus = 5;
inline constexpr int kErrSpace = -2;
inline constexpr int kCheckChange = 6;  // the user ticked or unticked an item of a check list box

// Results of the dialog.
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;

}  // namespace tembrix::dlg
