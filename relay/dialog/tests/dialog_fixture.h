#pragma once

// The relay program's application and dialog, run for real (offscreen) in a folder of their own
// with in-process virtual MIDI devices. A test lays out the folder, then runs the application
// with a script: steps that run one after another on the dialog's thread, from a Qt timer, while
// the dialog's loops (the relay loop included) run.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "platform/ui/message_box.h"
#include "relay/core/dialog_ids.h"
#include "relay/dialog/tembrix_app.h"
#include "relay/dialog/tembrix_dlg.h"
#include "testing/text_files.h"

namespace tembrix::test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The dialog of the running application, and its states.
inline CTembrixDlg& dlg() { return *static_cast<CTembrixApp*>(CWinApp::instance())->dialog(); }
inline bool shown() {
    auto* app = static_cast<CTembrixApp*>(CWinApp::instance());
    return app != nullptr && app->dialog() != nullptr && app->dialog()->hasWindow();
}
inline bool relaying() { return shown() && dlg().core().pumping() == 1; }
inline bool idle() { return shown() && dlg().core().pumping() == 0; }
inline QWidget* item(int id) { return dlg().GetDlgItem(id); }

// Steps run in order from a 5 ms timer; a step whose `ready` is false waits (up to 5 s, then
// the test fails and the dialog is cancelled so the run ends).
class Script {
public:
    using Ready = std::function<bool()>;
    using Action = std::function<void()>;

    Script& when(Ready ready, Action action, std::string what) {
        steps_.push_back({std::move(ready), std::move(action), std::move(what)});
        return *this;
    }
    Script& then(Action action, std::string what) {
        return when([] { return true; }, std::move(action), std::move(what));
    }

    void start() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    bool finished() const { return next_ >= steps_.size(); }

private:
    struct Step {
        Ready ready;
        Action action;
        std::string what;
    };
    void tick() {
        if (finished()) {
            awaitEnd();
            return;
        }
        Step& step = steps_[next_];
        if (!started_) {
            started_ = true;
            deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        }
        if (!step.ready()) {
            if (std::chrono::steady_clock::now() < deadline_) return;
            ADD_FAILURE() << "timed out waiting for: " << step.what;
            next_ = steps_.size();
            return;
        }
        started_ = false;
        ++next_;
        step.action();
    }

    // After the last step the dialog must end by itself; if it does not, the test fails and
    // the dialog is cancelled, then ended by force.
    void awaitEnd() {
        if (!shown()) return;
        const auto now = std::chrono::steady_clock::now();
        if (!ending_) {
            ending_ = true;
            deadline_ = now + std::chrono::seconds(5);
        } else if (now > deadline_ + std::chrono::seconds(5)) {
            closeWaitingMessageBox();
            dlg().core().endLoopForTest();
            dlg().EndDialog(dlg::kResultCancel);
        } else if (now > deadline_ && !cancelled_) {
            ADD_FAILURE() << "the dialog did not end after the last step";
            cancelled_ = true;
            dlg().PostCommand(dlg::kCancel);
        }
    }

    QTimer timer_;
    bool ending_ = false;
    bool cancelled_ = false;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("tembrix-dialog-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        saved = fs::current_path();
        fs::current_path(folder);
        keys = midisys::addVirtualInput("Test Keys");
        synth = midisys::addVirtualOutput("Test Synth");
        setMessageBoxHook([this](const std::string& text) { messageBoxes.push_back(text); });
    }
    void TearDown() override {
        setMessageBoxHook({});
        keys.reset();
        synth.reset();
        fs::current_path(saved);
        fs::remove_all(folder);
    }

    int keysIndex() const { return midisys::findInputDevice("Test Keys"); }
    int synthIndex() const { return midisys::findOutputDevice("Test Synth"); }
    // settings.txt that chooses the virtual devices (by name, as the dialog writes them), with
    // more lines after.
    void writeSettings(const std::string& more = "") {
        writeFile("settings.txt", "in_port = " + std::to_string(keysIndex()) +
                                      "\nout_port = " + std::to_string(synthIndex()) +
                                      "\nin_port_name = Test Keys\nout_port_name = Test Synth\n" + more);
    }
    void writeTuning(const std::string& name) {
        fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", name);
    }

    // Runs the application to its end with the script, after `prepare` (when given) has set it
    // up; returns its exit code. The application object is destroyed before this returns, so the
    // log is complete.
    int runApp(Script& script, const std::function<void(CTembrixApp&)>& prepare = {}) {
        int exitCode = -1;
        {
            CTembrixApp app;
            if (prepare) prepare(app);
            script.start();
            char name[] = "tembrix";
            char* argv[] = {name, nullptr};
            exitCode = app.run(1, argv);
            EXPECT_TRUE(script.finished()) << "the dialog ended before the script did";
        }
        return exitCode;
    }

    // The output has received a message with exactly these bytes.
    bool synthGot(const Bytes& bytes) const {
        for (const auto& m : synth->received())
            if (m == bytes) return true;
        return false;
    }
    std::vector<std::string> logLines() const { return linesOf(readFile(folder / "blah.dbg")); }

    fs::path folder;
    fs::path saved;
    std::shared_ptr<midisys::VirtualInput> keys;
    std::shared_ptr<midisys::VirtualOutput> synth;
    std::vector<std::string> messageBoxes;
};

// The index in `lines` of the first line equal to `line` at or after `from`, or -1.
inline int findLine(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)] == line) return i;
    return -1;
}

}  // namespace tembrix::test
