#pragma once

#include <string>

namespace tembrix {

// What the relay dialog's logic needs of its window and of the message loop around it. The Qt
// dialog implements it over the dialog framework; tests and tools implement it headless. Every
// call comes on the dialog's thread, except wake() and postUserMessage().
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // --- The window and the message queue ---
    virtual void enableItem(int id, bool enable) = 0;
    // The modal message box: title "Tembrix", one "OK" button; returns when it is closed.
    virtual void messageBox(const std::string& text) = 0;
    // A message box about something that does not stop the work (a value taken otherwise than
    // written, a file that could not be read or written): a host without a window may only tell
    // it, where a message box of messageBox ends its run.
    virtual void noticeBox(const std::string& text) { messageBox(text); }
    // "Save changes?", asked before the dialog ends with settings that differ from the file:
    // text says what differs where. Returns when answered.
    enum class SaveAnswer {
        kSave,     // save, then end
        kDiscard,  // end without saving
        kStay,     // the dialog goes on
    };
    virtual SaveAnswer askSaveChanges(const std::string& text) = 0;
    // A command (id only) or a message of the dialog's own (1074-1077) to the end of the queue.
    virtual void postCommand(int id) = 0;
    // Any thread (the devices' notice comes on the thread of the MIDI system that saw the change).
    virtual void postUserMessage(int number) = 0;
    virtual void postQuit(int exitCode) = 0;
    virtual bool peekMessage() = 0;      // a message waits; removes nothing
    virtual int pumpMessage() = 0;       // dispatches exactly one message; 0 for the quit message
    virtual int onIdle(long count) = 0;  // idle work; nonzero while it wants to be called again
    // Blocks until the first of: a queued message, a window event, wake(), or timeoutMs clock
    // milliseconds (-1: no limit). A wake() that came before the call ends it at once.
    virtual void waitForWork(int timeoutMs) = 0;
    // Ends the present or the next waitForWork. Any thread; must be async-signal-safe.
    virtual void wake() noexcept = 0;
    virtual void endDialog(int result) = 0;  // dlg::kResultOk or dlg::kResultCancel

    // --- Controls, by id ---
    virtual void addComboEntry(int id, const std::string& text) = 0;
    virtual void resetComboEntries(int id) = 0;  // empties the list; nothing is selected
    // Selects entry index without notification; an index the list lacks selects nothing.
    virtual void selectComboEntry(int id, int index) = 0;
    virtual int comboSelection(int id) = 0;  // -1 when nothing is selected
    virtual std::string comboText(int id, int index) = 0;
    virtual void setSliderPos(int id, int pos) = 0;  // no notification
    virtual int sliderPos(int id) = 0;
    // An edit box's text, or the notice (dlg::kTextNotice), which may hold several lines.
    virtual void setItemText(int id, const std::string& text) = 0;
    virtual std::string itemText(int id) = 0;
    virtual void setCheck(int id, int checked) = 0;
    virtual int isChecked(int id) = 0;

    // --- The tuning file list 1011: in the tuning file order (tuningFileBefore), with check boxes ---
    virtual void addTuningFile(const std::string& name) = 0;
    virtual int tuningFileCount() = 0;
    virtual std::string tuningFileText(int index) = 0;
    virtual bool tuningFileChecked(int index) = 0;
    virtual void setTuningFileChecked(int index, bool checked) = 0;
};

}  // namespace tembrix
