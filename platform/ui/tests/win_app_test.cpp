/*
 * Tests the message queue of CWinApp, its waits and the modal loop of CDialog. Clicks and posts
 * only append to the queue; a handler runs when PumpMessage() takes its message, and
 * RecordingDialog logs it so that order can be compared. waitForWork() blocks until there is a
 * message, a wake, a window event or the time is up. DoModal() combines these steps with idle
 * calls, which the last group drives from timers because the call blocks.
 */
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/ui/tests/ui_test_support.h"

namespace tembrix::test {
namespace {

using ::testing::ElementsAre;

class QueueTest : public UiTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so the tests may rely on
        // the window being there.
        ASSERT_TRUE(dialog.Create());
        for (int id : {1001, 1002, 1003}) dialog.listenCommand(id);
        for (int number : {1074, 1075}) dialog.listenMessage(number);
    }
    RecordingDialog dialog;
};

// Clicks and posts are interleaved on purpose: both must share one queue, or the two sorts would
// come out grouped.
TEST_F(QueueTest, PostedCommandsMessagesAndControlNotificationsComeOutOnePerPumpInPostingOrder) {
    dialog.PostCommand(1001);
    QTest::mouseClick(dialog.item<QCheckBox>(1003), Qt::LeftButton);
    dialog.PostMessage(1074);
    QTest::mouseClick(dialog.item<QPushButton>(1002), Qt::LeftButton);
    dialog.PostMessage(1075);

    // Processing the windows' events only queues: no handler has run yet.
    ASSERT_TRUE(app.peekMessage());
    EXPECT_TRUE(dialog.log.empty());

    const std::vector<std::string> expected{"cmd 1001", "cmd 1003", "msg 1074", "cmd 1002", "msg 1075"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(app.PumpMessage(), 1);
        // This check has to stop the test before back() is called on a log that may be empty.
        ASSERT_EQ(dialog.log.size(), i + 1) << "one message per PumpMessage";
        EXPECT_EQ(dialog.log.back(), expected[i]);
    }
    EXPECT_FALSE(app.peekMessage());
}

TEST_F(QueueTest, PeekShowsTheOldestMessageWithoutRemovingIt) {
    dialog.PostMessage(1074);
    dialog.PostCommand(1001);
    Message seen;
    ASSERT_TRUE(app.peekMessage(&seen));
    ASSERT_TRUE(app.peekMessage(&seen));
    EXPECT_EQ(seen.kind, MsgKind::User);
    EXPECT_EQ(seen.id, 1074);
    EXPECT_EQ(pumpAll(), 2);
    EXPECT_THAT(dialog.log, ElementsAre("msg 1074", "cmd 1001"));
}

TEST_F(QueueTest, TheQuitMessageMakesPumpMessageReturnZeroInItsTurnAndGivesTheExitCode) {
    dialog.PostCommand(1001);
    app.postQuitMessage(7);
    dialog.PostCommand(1002);
    // The quit message keeps its turn: 1001 is dispatched first, then the quit gives 0, and 1002
    // stays queued behind it.
    EXPECT_EQ(app.PumpMessage(), 1);
    EXPECT_EQ(app.PumpMessage(), 0);
    EXPECT_EQ(app.lastQuitCode(), 7);
    EXPECT_EQ(app.ExitInstance(), 7);
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1001"));
    EXPECT_EQ(app.PumpMessage(), 1);  // what came after the quit message is still there
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1001", "cmd 1002"));
}

TEST_F(QueueTest, HandlersThatPumpDispatchTheNextMessagesInsideThemselves) {
    // As the relay loop does: a handler pumps what is queued until a later handler stops it.
    bool running = true;
    std::vector<std::string> order;
    dialog.onCommand(1001, [&] {
        order.push_back("start");
        while (running && app.peekMessage()) app.PumpMessage();
        order.push_back("loop ended");
    });
    dialog.onCommand(1002, [&] {
        order.push_back("stop");
        running = false;
    });
    dialog.onMessage(1075, [&] { order.push_back("1075"); });
    dialog.PostCommand(1001);
    dialog.PostCommand(1002);
    dialog.PostMessage(1075);
    // Pumping 1001 enters its handler, which pumps 1002 from within; that clears `running`, so the
    // inner loop ends with 1075 still queued, and pumpAll() dispatches it after the handler has
    // returned.
    pumpAll();
    EXPECT_THAT(order, ElementsAre("start", "stop", "loop ended", "1075"));
}

TEST_F(QueueTest, AMessageForADestroyedDialogIsDropped) {
    dialog.PostCommand(1001);
    dialog.DestroyWindow();
    // The message is still taken and counts as handled, because 0 is kept for the quit message.
    EXPECT_EQ(app.PumpMessage(), 1);
    EXPECT_TRUE(dialog.log.empty());
}

TEST_F(QueueTest, WaitForWorkReturnsAtOnceWhenAMessageIsQueued) {
    dialog.PostCommand(1001);
    EXPECT_EQ(app.waitForWork(-1), WakeReason::Message);
}

class WaitTest : public UiTest {
protected:
    // Skips over returns for window events left by earlier tests.
    WakeReason waitIgnoringWindowEvents(int timeoutMs) {
        // Starting with WindowEvent lets the loop run at least once. It gives up after 20 waits,
        // and each gets the full timeout, so the total can exceed timeoutMs.
        WakeReason r = WakeReason::WindowEvent;
        for (int i = 0; i < 20 && r == WakeReason::WindowEvent; ++i) r = app.waitForWork(timeoutMs);
        return r;
    }
};

TEST_F(WaitTest, AWakeFromAnotherThreadEndsTheWait) {
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        app.wake();
    });
    EXPECT_EQ(waitIgnoringWindowEvents(60000), WakeReason::Woken);
    // A std::thread that is still joinable when destroyed terminates the program.
    waker.join();
}

// A wake is remembered until a wait reports it, so one that comes just before the wait is not
// lost. The second wait times out, which shows that the first used it up.
TEST_F(WaitTest, AWakeBeforeTheWaitIsReportedOnceAtOnce) {
    app.wake();
    EXPECT_EQ(app.waitForWork(60000), WakeReason::Woken);
    EXPECT_EQ(waitIgnoringWindowEvents(20), WakeReason::Timeout);
}

TEST_F(WaitTest, AMessagePostedFromAnotherThreadEndsTheWait) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.listenCommand(1001);
    // The kind is left at its default, and the message arrives as a command.
    Message m;
    m.window = dialog.handle();
    m.id = 1001;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        app.postMessage(m);
    });
    EXPECT_EQ(waitIgnoringWindowEvents(60000), WakeReason::Message);
    poster.join();
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1001"));
}

// A signal handler receives only the signal number, so it finds the application through this
// pointer, which must be set before the signal is raised.
CWinApp* signalledApp = nullptr;
extern "C" void wakeOnSignal(int) { signalledApp->wake(); }

TEST_F(WaitTest, ASignalHandlerCanWakeTheLoop) {
    signalledApp = &app;
    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = wakeOnSignal;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    // raise() returns only after the handler has run, so the wake is already pending when the wait
    // begins.
    std::raise(SIGUSR1);
    EXPECT_EQ(app.waitForWork(60000), WakeReason::Woken);
    // The previous action is put back before `app` is destroyed, since the handler would otherwise
    // use a dangling pointer.
    sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(WaitTest, NothingToDoEndsTheWaitWhenTheTimeRunsOut) {
    EXPECT_EQ(waitIgnoringWindowEvents(30), WakeReason::Timeout);
    EXPECT_EQ(waitIgnoringWindowEvents(0), WakeReason::Timeout);
}

// An application whose idle work wants two more calls after the first; when it is done, it
// has the next message queued a little later, from a timer.
class IdleApp : public CWinApp {
public:
    int OnIdle(long count) override {
        counts.push_back(count);
        CWinApp::OnIdle(count);
        // A nonzero result asks for another idle call, so each round runs with counts 0, 1 and 2.
        if (count < 2) return 1;
        if (!next.empty()) {
            std::function<void()> post = next.front();
            next.erase(next.begin());
            // The delay lets the modal loop reach its wait before the message arrives.
            QTimer::singleShot(10, post);
        }
        return 0;
    }
    std::vector<long> counts;
    std::vector<std::function<void()>> next;
};

TEST(ModalLoop, IdlesWithCountsUpToTheFirstZeroThenWaitsAndIdlesAgainAfterTheNextMessage) {
    IdleApp app;
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.listenCommand(1001);
    app.next = {[&] { dialog.PostCommand(1001); }, [&] { dialog.PostCommand(kIdCancel); }};
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1001", "cancel"));
    // The first round ends by scheduling command 1001. Its dispatch restarts the count at 0, and
    // the second round schedules the cancel, which ends the loop before a third round.
    EXPECT_THAT(app.counts, ElementsAre(0, 1, 2, 0, 1, 2));
    EXPECT_FALSE(dialog.hasWindow());
}

// As a modal dialog disables the other windows of the program: while it runs, a click on
// another dialog's button queues nothing, but a box of its own (the About box) takes input.
TEST(ModalLoop, OtherWindowsTakeNoInputWhileItRunsButItsOwnBoxesDo) {
    CWinApp app;
    RecordingDialog other;
    ASSERT_TRUE(other.Create());
    other.ShowWindow(true);
    other.listenCommand(1002);
    RecordingDialog modal;
    RecordingDialog box(kIddAboutBox, &modal);
    // Through the window system, where the platform's modality applies.
    auto click = [](RecordingDialog& d, int id) {
        QWidget* button = d.GetDlgItem(id);
        QWindow* window = d.window()->windowHandle();
        ASSERT_NE(window, nullptr);
        // The click goes to the native window, so the centre of the button is mapped to window
        // coordinates.
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(d.window(), button->rect().center()));
    };
    // The timer fires inside DoModal(). OK for the box is queued ahead of the cancel, so the modal
    // loop still dispatches it before ending.
    QTimer::singleShot(0, [&] {
        click(other, 1002);
        ASSERT_TRUE(box.Create());
        box.ShowWindow(true);
        click(box, kIdOk);
        modal.PostCommand(kIdCancel);
    });
    EXPECT_EQ(modal.DoModal(), kIdCancel);
    while (app.peekMessage()) app.PumpMessage();
    // The queue is drained first, because a click that got through would only have been queued and
    // the log would be empty either way.
    EXPECT_TRUE(other.log.empty()) << "the click on the other window was blocked";
    EXPECT_THAT(box.log, ElementsAre("ok"));
    EXPECT_THAT(modal.log, ElementsAre("cancel"));
}

TEST(ModalLoop, TheQuitMessageEndsTheModalLoopWithMinusOneAndIsPostedAgainForTheLoopsOutside) {
    CWinApp app;
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    app.postQuitMessage(3);
    // The loop consumes the quit message to end itself, then posts it again with the same code, 3,
    // so that an outer loop also sees PumpMessage() return 0.
    EXPECT_EQ(dialog.DoModal(), -1);
    Message next;
    ASSERT_TRUE(app.peekMessage(&next));
    EXPECT_EQ(next.kind, MsgKind::Quit);
    EXPECT_EQ(next.code, 3);
    EXPECT_EQ(app.PumpMessage(), 0);
}

TEST(ModalLoop, EndDialogInOnInitDialogReturnsWithoutRunningTheLoop) {
    CWinApp app;
    struct EndsAtOnce : RecordingDialog {
        int OnInitDialog() override {
            CDialog::OnInitDialog();
            // This runs before the loop starts, so DoModal() must notice the result already set;
            // otherwise it would wait for input that never comes.
            EndDialog(42);
            return 1;
        }
    } dialog;
    EXPECT_EQ(dialog.DoModal(), 42);
}

}  // namespace
}  // namespace tembrix::test
