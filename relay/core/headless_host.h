#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "relay/core/dialog_host.h"

namespace tembrix {

class TembrixDlgCore;

// A DialogHost without a window, for tests and command-line tools: controls are plain values, the
// message queue dispatches to the attached dialog logic, message boxes are collected, and waits
// sleep on an event descriptor (real time) that wake() writes.
class HeadlessHost : public DialogHost {
public:
    enum class Kind { Command, User, Quit };
    struct Message {
        Kind kind;
        int id;    // command id, message number or exit code
        int code;  // notification code of a command
        bool operator==(const Message&) const = default;
    };

    HeadlessHost();
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    void attach(TembrixDlgCore* core) { core_ = core; }
    // The dialog's own message loop: dispatches messages (waiting in between) until the dialog
    // ends, acting on signal requests; returns the dialog's result.
    int runModal();
    // A control's notification, as the user's action would queue it.
    void notify(int id, int code) { post({Kind::Command, id, code}); }

    // --- DialogHost ---
    void enableItem(int id, bool enable) override { enabled_[id] = enable; }
    void messageBox(const std::string& text) override { messageBoxes.push_back(text); }
    SaveAnswer askSaveChanges(const std::string& text) override {
        questions.push_back(text);
        return saveAnswer;
    }
    void postCommand(int id) override { post({Kind::Command, id, 0}); }
    void postUserMessage(int number) override { post({Kind::User, number, 0}); }
    void postQuit(int exitCode) override { post({Kind::Quit, exitCode, 0}); }
    bool peekMessage() override;
    int pumpMessage() override;
    int onIdle(long /*count*/) override { return 0; }
    void waitForWork(int timeoutMs) override;
    void wake() noexcept override;
    void endDialog(int result) override { result_ = result; }

    void addComboEntry(int id, const std::string& text) override { combos_[id].entries.push_back(text); }
    void resetComboEntries(int id) override { combos_[id] = Combo{}; }
    void selectComboEntry(int id, int index) override;
    int comboSelection(int id) override { return combos_[id].selection; }
    std::string comboText(int id, int index) override;
    void setSliderPos(int id, int pos) override { sliders_[id] = pos; }
    int sliderPos(int id) override { return sliders_[id]; }
    void setItemText(int id, const std::string& text) override { texts_[id] = text; }
    std::string itemText(int id) override { return texts_[id]; }
    void setCheck(int id, int checked) override { checks_[id] = checked; }
    int isChecked(int id) override { return checks_[id]; }

    void addTuningFile(const std::string& name) override;
    int tuningFileCount() override { return static_cast<int>(tunings_.size()); }
    std::string tuningFileText(int index) override;
    bool tuningFileChecked(int index) override;
    void setTuningFileChecked(int index, bool checked) override;

    // --- For the test or tool ---
    bool isEnabled(int id) const;
    const std::vector<std::string>& comboEntries(int id) { return combos_[id].entries; }
    std::optional<int> result() const { return result_; }
    std::vector<Message> queued();  // a copy of the queue, oldest first
    std::vector<std::string> messageBoxes;
    std::vector<std::string> questions;         // every askSaveChanges text
    SaveAnswer saveAnswer = SaveAnswer::kStay;  // what askSaveChanges answers

protected:
    void post(const Message& message);
    std::optional<Message> take();

private:
    struct Combo {
        std::vector<std::string> entries;
        int selection = -1;
    };

    TembrixDlgCore* core_ = nullptr;
    std::mutex mutex_;  // guards queue_
    std::deque<Message> queue_;
    int wakeFd_ = -1;
    std::optional<int> result_;
    std::map<int, bool> enabled_;
    std::map<int, Combo> combos_;
    std::map<int, int> sliders_;
    std::map<int, std::string> texts_;
    std::map<int, int> checks_;
    std::vector<std::pair<std::string, bool>> tunings_;  // in the tuning file order, with check marks
};

}  // namespace tembrix
