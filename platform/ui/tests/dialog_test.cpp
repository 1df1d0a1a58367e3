/*
 * Tests the dialog window itself: how keys, buttons, the menu bar, the system menu and resizing
 * turn into commands, and how a window is created and destroyed. User input only posts a message;
 * the handler runs when pumpAll() or PumpMessage() takes it from the queue, so tests act first,
 * then pump, then compare dialog.log. RecordingDialog writes the log lines, and handlers set with
 * onCommand() replace its defaults where a test needs the window to survive. The DialogCreate
 * tests build their own application object because they check creation with and without one.
 */
#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>

#include "platform/ui/tests/ui_test_support.h"

namespace tembrix::test {
namespace {

using ::testing::ElementsAre;

class DialogTest : public UiTest {
protected:
    // Listens to just these four commands. A test that needs another one adds it, and 1004 stays
    // without a handler on purpose of CommandsWithoutHandlersDoNothing, which relies on that.
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(dialog.showActive());
        for (int id : {1001, 1002, 32771, 32772}) dialog.listenCommand(id);
    }
    QWidget* window() { return dialog.window(); }
    RecordingDialog dialog;
};

TEST_F(DialogTest, EscapeAndTheCloseButtonGoToOnCancel) {
    QTest::keyClick(window(), Qt::Key_Escape);
    QCloseEvent close;
    QApplication::sendEvent(window(), &close);
    EXPECT_FALSE(close.isAccepted()) << "the window stays until the dialog ends itself";
    // The handler is set after both events were sent and still receives them, because the commands
    // wait in the queue until pumpAll(). It also replaces the default cancel, which would destroy
    // the window at the first of the two.
    dialog.onCommand(kIdCancel, [this] { dialog.log.push_back("cancel command"); });
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cancel command", "cancel command"));
}

TEST_F(DialogTest, OnCancelByDefaultEndsAModelessDialogAndDestroysItsWindow) {
    // No handler for kIdCancel is set here, so the key takes the default way: it logs "cancel" and
    // ends the dialog, and the window is gone after the pump.
    QTest::keyClick(window(), Qt::Key_Escape);
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cancel"));
    EXPECT_FALSE(dialog.hasWindow());
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonOnlyWhileItIsEnabled) {
    auto* edit = dialog.item<QLineEdit>(1010);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1001"));

    // With the default button disabled, neither Return nor the keypad's Enter may post its command
    // or fall through to some other button. The log keeps the one line from before.
    dialog.EnableDlgItem(1001, false);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1001")) << "nothing more";
}

// Wherever the focus stands (a closed list, an editable combo box, a slider, a check box), Esc
// is "Cancel" and Enter the default button, as no control of the dialog keeps these keys.
TEST_F(DialogTest, EscapeAndEnterReachTheDialogFromEveryKindOfControl) {
    // Without this handler the first Esc would end the dialog, as the default does, and the rest
    // of the loop would have no controls left to test.
    dialog.onCommand(kIdCancel, [this] { dialog.log.push_back("cancel command"); });
    for (int id : {1000, 1010, 1007, 1008, 1011, 1003}) {
        SCOPED_TRACE(id);
        QWidget* w = dialog.GetDlgItem(id);
        w->setFocus();
        ASSERT_TRUE(w->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        pumpAll();
        // Both keys were sent before the pump, so the order of the lines also shows that commands
        // run in the order they were posted. std::exchange() clears the log for the next control.
        EXPECT_THAT(std::exchange(dialog.log, {}), ElementsAre("cancel command", "cmd 1001"));
    }
}

TEST_F(DialogTest, EnterOnAFocusedPushButtonPressesThatButton) {
    auto* stop = dialog.item<QPushButton>(1002);
    // The focus outranks the default: 1001 is the default button, yet Return presses the focused
    // 1002, and 1001 gets nothing.
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Return);
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1002"));
}

TEST_F(DialogTest, ControlsAreEnabledDisabledAndHiddenById) {
    dialog.EnableDlgItem(1002, false);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(1002));
    EXPECT_FALSE(dialog.item<QPushButton>(1002)->isEnabled());
    // This click meets a disabled button and the one further down an enabled one, so a single line
    // in the log proves that the first was swallowed.
    QTest::mouseClick(dialog.item<QPushButton>(1002), Qt::LeftButton);
    dialog.EnableDlgItem(1002, true);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(1002));
    QTest::mouseClick(dialog.item<QPushButton>(1002), Qt::LeftButton);
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cmd 1002")) << "a disabled button takes no click";

    EXPECT_TRUE(dialog.item<QPushButton>(1004)->isHidden()) << "\"Play Seq\" is hidden";
    dialog.ShowDlgItem(1004, true);
    EXPECT_FALSE(dialog.item<QPushButton>(1004)->isHidden());
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
    dialog.EnableDlgItem(4242, false);  // unknown ids are ignored
    EXPECT_FALSE(dialog.IsDlgItemEnabled(4242));
}

TEST_F(DialogTest, TheMenuBarItemsPostTheirCommands) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kIdrMenu));
    ASSERT_TRUE(dialog.SetMenu(menu));
    auto* bar = window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[0]->text(), "File");
    EXPECT_EQ(bar->actions()[1]->text(), "Help");
    QMenu* file = bar->actions()[0]->menu();
    QMenu* help = bar->actions()[1]->menu();
    ASSERT_NE(file, nullptr);
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(file->actions().size(), 2);
    EXPECT_EQ(file->actions()[0]->text(), "Save and Exit");
    EXPECT_EQ(file->actions()[1]->text(), "Quit");
    EXPECT_EQ(file->actions()[1]->shortcut(), QKeySequence("Ctrl+Q"));
    ASSERT_EQ(help->actions().size(), 2);
    EXPECT_EQ(help->actions()[0]->text(), "Tembrix manual");
    EXPECT_EQ(help->actions()[1]->text(), "About Tembrix");
    // SetUp does not listen to these two; without the extra listeners the manual and Ctrl+Q would
    // leave no trace in the log.
    dialog.listenCommand(32773);
    dialog.listenCommand(32774);
    file->actions()[0]->trigger();
    help->actions()[1]->trigger();
    help->actions()[0]->trigger();
    // Sent to the window and not to the menu, so it works only if the shortcut of the Quit item is
    // active for the whole window. It has to log 32773, the command of that item.
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);  // the shortcut, wherever the focus is
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("cmd 32771", "cmd 32772", "cmd 32774", "cmd 32773"));
    // The controls keep their places: the client area moved down under the bar.
    EXPECT_EQ(dialog.clientArea()->y(), bar->height());
    // The window grows by the height of the bar. If it kept its height, the bar would take that
    // space from the client area and the lowest controls would be cut off.
    EXPECT_EQ(window()->height(), dialog.clientArea()->height() + bar->height());
}

TEST_F(DialogTest, TheSystemMenuOpensOnARightClickAndPostsSystemCommands) {
    dialog.GetSystemMenu().AppendSeparator();
    dialog.GetSystemMenu().AppendItem(kIdmAboutBox, loadString(kIdsAboutBox));
    dialog.listenSysCommand();
    // The event carries the point twice, in window and in screen coordinates, as a real right
    // click would. sendEvent() delivers it directly, so the menu can be looked up straight after.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), window()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window(), &request);
    auto* menu = window()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // The items appended through GetSystemMenu() follow the built-in Close item, which makes three
    // with the separator. Choosing the last one arrives as a system command and not as an ordinary
    // "cmd" line.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "&Close");
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_EQ(menu->actions()[2]->text(), "&About Tembrix...");
    menu->actions()[2]->trigger();
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("sys 16"));
}

// A resizable template: the window opens at its size and never gets smaller; grown, each control
// follows its anchors (the relay dialog: the buttons keep right, the tuning list takes the room).
TEST_F(DialogTest, AResizableDialogGrowsWithItsControlsFollowingTheirAnchors) {
    const QSize opened = window()->size();
    EXPECT_EQ(window()->minimumSize(), opened) << "never smaller than its template";
    EXPECT_NE(window()->maximumSize(), opened) << "it may grow";
    auto geometry = [this](int id) { return dialog.GetDlgItem(id)->geometry(); };
    // Taken before the window grows: every later expectation is this starting rectangle plus the
    // part of the 200 by 150 pixels that the control's anchors give it.
    const QRect start = geometry(1001), slider = geometry(1000), list = geometry(1011), strip = geometry(1023),
                notice = geometry(1024), patch = geometry(1007), box = geometry(1003);
    window()->resize(opened + QSize(200, 150));
    EXPECT_EQ(dialog.clientArea()->size(), opened + QSize(200, 150));
    EXPECT_EQ(geometry(1001), start.translated(200, 0)) << "the buttons keep to the right";
    EXPECT_EQ(geometry(1000), slider.adjusted(0, 0, 200, 0)) << "the sliders take the width";
    // The translation moves the strip down by the added 150 pixels and the adjustment shifts only
    // its right edge, so it gets 200 wider and keeps its height.
    EXPECT_EQ(geometry(1023), strip.translated(0, 150).adjusted(0, 0, 200, 0)) << "the strip keeps to the bottom";
    EXPECT_EQ(geometry(1024), notice.translated(0, 150).adjusted(0, 0, 200, 0));
    EXPECT_EQ(geometry(1007), patch) << "the left column stays";
    EXPECT_EQ(geometry(1003), box);
    const QRect grown = geometry(1011);
    EXPECT_EQ(grown.topLeft(), list.topLeft());
    EXPECT_EQ(grown.width(), list.width() + 200);
    constexpr int kRowAtMost = 24;  // pixels of one row of the list
    // The height cannot be compared exactly, because the list is cut to whole rows. Of the 150
    // added pixels it may show between 126 and 174 more.
    EXPECT_GE(grown.height(), list.height() + 150 - kRowAtMost) << "the list takes the height, in whole rows";
    EXPECT_LE(grown.height(), list.height() + 150 + kRowAtMost);
    // 100 pixels below the least size in both directions, so the window stops at the opening size.
    // The button must be back at its exact starting place: growing and shrinking again leaves no
    // shift behind.
    window()->resize(opened - QSize(100, 100));
    EXPECT_EQ(window()->size(), opened) << "held at its least size";
    EXPECT_EQ(geometry(1001), start);
}

TEST_F(DialogTest, TheSystemMenuCloseItemActsAsCancelByDefault) {
    // Called directly and not posted, so the cancel has already run when the log is read and no
    // pump is needed.
    dialog.DefaultSysCommand(kScClose);
    EXPECT_THAT(dialog.log, ElementsAre("cancel"));
}

TEST_F(DialogTest, ALaterMessageMapEntryReplacesTheEarlierOne) {
    // SetUp has already set a handler for 1001. If entries were added up instead of replaced, the
    // log would hold "cmd 1001" too.
    dialog.onCommand(1001, [this] { dialog.log.push_back("second"); });
    dialog.PostCommand(1001);
    pumpAll();
    EXPECT_THAT(dialog.log, ElementsAre("second"));
}

TEST_F(DialogTest, CommandsWithoutHandlersDoNothing) {
    dialog.PostCommand(1004);
    dialog.PostMessage(1999);
    // pumpAll() returns how many messages it took; both count although nobody handles them, so
    // unhandled messages do not stay in the queue.
    EXPECT_EQ(pumpAll(), 2);
    EXPECT_TRUE(dialog.log.empty());
    EXPECT_TRUE(dialog.hasWindow());
}

TEST_F(DialogTest, KeysThatNoControlTakesReachTheKeyDownHandler) {
    std::vector<int> keys;
    dialog.onKeyDown([&](int key, int repeat, int) {
        keys.push_back(key);
        EXPECT_EQ(repeat, 1);
    });
    // With the key codes of the original platform, which the handler's log line shows.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_Q, Qt::Key_7, Qt::Key_Left, Qt::Key_Down, Qt::Key_Home, Qt::Key_PageUp,
                        Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Shift, Qt::Key_Control})
        QTest::keyClick(window(), key);
    pumpAll();
    // Letters and digits arrive as their ASCII codes, Q as 0x51 and 7 as 0x37, while the others
    // have codes of their own, such as F5 as 0x74. Shift and Control pressed alone are told as
    // well.
    EXPECT_THAT(keys, ElementsAre(0x74, 0x51, 0x37, 0x25, 0x28, 0x24, 0x21, 0x2E, 0x08, 0x10, 0x11));
}

TEST(DialogCreate, FailsForAnUnknownTemplateOrWithoutAnApplication) {
    {
        // This template is a known one, so the failure comes from the lack of an application
        // object alone. The block ends before CWinApp is made, so the two cases do not mix. Below
        // it is the other way round: the application exists and the template id is unknown.
        CDialog orphan(kIddTembrixDialog);
        EXPECT_FALSE(orphan.Create());
        EXPECT_EQ(orphan.DoModal(), -1);
    }
    CWinApp app;
    CDialog unknown(4711);
    EXPECT_FALSE(unknown.Create());
    EXPECT_EQ(unknown.DoModal(), -1);
}

TEST(DialogCreate, TheFocusStartsOnTheFirstControlThatTakesTab) {
    CWinApp app;
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(dialog.showActive());
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetDlgItem(1000));
}

TEST(DialogCreate, AChildDialogWhoseParentWindowWentFirstGetsNoMoreMessagesAndCanBeBuiltAgain) {
    CWinApp app;
    RecordingDialog parent;
    ASSERT_TRUE(parent.Create());
    RecordingDialog child(kIddAboutBox, &parent);
    ASSERT_TRUE(child.Create());
    // Posted while the child still has a window and pumped only after that window is gone, which
    // is the case under test.
    child.PostCommand(kIdOk);
    parent.DestroyWindow();  // Qt deletes the child's window with it
    EXPECT_FALSE(child.hasWindow());
    // The result 1 says that a message was taken, not that it was handled. Taking it here also
    // keeps the stale OK from reaching the window built next.
    EXPECT_EQ(app.PumpMessage(), 1);
    EXPECT_TRUE(child.log.empty()) << "the OK for the gone window was dropped";
    // The parent comes first again, since the child's window is created inside it. The same child
    // object is used once more, so losing its window must leave it in a state from which Create()
    // works.
    ASSERT_TRUE(parent.Create());
    ASSERT_TRUE(child.Create());
    child.PostCommand(kIdOk);
    EXPECT_EQ(app.PumpMessage(), 1);
    EXPECT_THAT(child.log, ElementsAre("ok"));
}

}  // namespace
}  // namespace tembrix::test
