/*
 * Drives the control handles of the relay dialog against the real Qt widgets behind them and
 * checks which notifications reach the dialog. The fixture creates and shows the dialog, binds one
 * handle per control and registers listeners that write a line into dialog.log. A test then acts
 * either through a handle, as program code does, or through simulated mouse, key and focus input,
 * as a user does. Notifications wait in the message queue, so take() pumps the queue before it
 * hands over the log and clears it. Most tests rest on one contrast: changes made by code stay
 * silent, changes made by the user are told.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>

#include "platform/ui/tests/ui_test_support.h"

namespace tembrix::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The relay dialog's controls, bound as its own handlers would bind them.
class ControlsTest : public UiTest {
protected:
    // The window must exist before CDataExchange can find its controls, and it is shown active
    // because the focus tests need real focus changes. A failed ASSERT here ends SetUp, and
    // GoogleTest then skips the test body, so no test runs with half of its handles bound.
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(dialog.showActive());
        CDataExchange dx(dialog);
        ASSERT_TRUE(dx.control(1000, slider));
        ASSERT_TRUE(dx.control(1010, edit));
        ASSERT_TRUE(dx.control(1014, otherEdit));
        ASSERT_TRUE(dx.control(1007, patches));
        ASSERT_TRUE(dx.control(1008, portsIn));
        ASSERT_TRUE(dx.control(1011, tunings));
        ASSERT_TRUE(dx.control(1003, box));
        dialog.listenScroll();
        dialog.listenCommand(1003);
        // Only the loss of focus is listened to on 1010, and nothing at all on 1014. Tests can
        // therefore park the focus on 1014 without adding lines of its own to the log.
        dialog.listenNotify(1010, Notify::KillFocus);
        for (int id : {1007, 1008}) dialog.listenNotify(id, Notify::SelChange);
        for (int code : {Notify::SelChange, Notify::DblClk, Notify::ErrSpace, Notify::SetFocus, Notify::KillFocus,
                         Notify::SelCancel})
            dialog.listenNotify(1011, code);
    }

    // Chooses entry `index` in the opened list of a combo box, as a user clicks it.
    static void chooseInPopup(QComboBox* combo, int index) {
        // The list has to be open first: the click goes to the centre of the row's rectangle, and
        // that is only meaningful once the view is laid out. The click goes to the viewport
        // because visualRect() answers in viewport coordinates.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QRect r = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Empties the log as it returns it, so each call yields just what was notified since the
    // previous one. An expectation of IsEmpty() after it thus also covers messages that were still
    // queued.
    std::vector<std::string> take() {
        pumpAll();
        return std::exchange(dialog.log, {});
    }

    RecordingDialog dialog;
    CSliderCtrl slider;
    CEdit edit, otherEdit;
    CComboBox patches, portsIn;
    CCheckListBox tunings;
    CButton box;
};

TEST_F(ControlsTest, ASliderNotifiesUserMovesOnlyNotPositionsSetByCode) {
    slider.SetRange(0, 1023);
    slider.SetPos(256);
    // 5000 lies above the range 0 to 1023, so the position ends at 1023; the Left key below then
    // steps from there to 1022.
    slider.SetPos(5000);
    EXPECT_EQ(slider.GetPos(), 1023) << "clamped to the range";
    EXPECT_THAT(take(), IsEmpty());

    auto* qslider = dialog.item<QSlider>(1000);
    qslider->setFocus();
    QTest::keyClick(qslider, Qt::Key_Left);
    EXPECT_EQ(slider.GetPos(), 1022);
    QTest::keyClick(qslider, Qt::Key_Home);
    // One line per key press: Left (1023 to 1022) and Home (1022 to 0). Both presses happen before
    // the queue is pumped, and they are still not merged into one notification.
    EXPECT_THAT(take(), ElementsAre("hscroll 1000", "hscroll 1000"));
    EXPECT_EQ(slider.GetPos(), 0) << "the handler reads the position the user left";
}

TEST_F(ControlsTest, AnEditNotifiesEveryLossOfFocusEvenWithoutAChange) {
    auto* qedit = dialog.item<QLineEdit>(1010);
    edit.SetWindowText(" 256 msec");
    EXPECT_EQ(edit.GetWindowText(), " 256 msec");
    // Each round gives 1010 the focus and takes it away again. The text is never edited, yet both
    // rounds must log code 5, the loss of focus.
    for (int i = 0; i < 2; ++i) {
        qedit->setFocus();
        dialog.item<QLineEdit>(1014)->setFocus();
    }
    EXPECT_THAT(take(), ElementsAre("note 1010 5", "note 1010 5"));
    qedit->setFocus();
    // The event is built by hand because only its reason matters: with PopupFocusReason the loss
    // is temporary and must not be told. sendEvent() delivers it at once and does not move the
    // real focus.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);  // its context menu opens
    QApplication::sendEvent(qedit, &popup);
    EXPECT_THAT(take(), IsEmpty());
}

// Alt puts the menu bar in keyboard mode and Esc leaves it: on the original platform the focus
// never moves, so neither the edit box nor the tuning list tells of it.
TEST_F(ControlsTest, TheMenuBarsKeyboardModeTakesNoFocusFromTheEditOrTheList) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kIdrMenu));
    ASSERT_TRUE(dialog.SetMenu(menu));
    tunings.AddString("a.tux");
    for (int id : {1010, 1011}) {
        SCOPED_TRACE(id);
        QWidget* control = dialog.GetDlgItem(id);
        control->setFocus();
        // Throws away what setting the focus caused. In the second round the move from 1010 to
        // 1011 logs a loss on the one and a gain on the other, which would otherwise spoil the
        // IsEmpty() check below.
        take();
        QTest::keyClick(control, Qt::Key_Alt, Qt::AltModifier);
        ASSERT_NE(QApplication::focusWidget(), control) << "the menu bar has the keyboard";
        // The key goes to whichever widget holds the focus now, not to the control, since the menu
        // bar has taken the keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), control);
        EXPECT_THAT(take(), IsEmpty());
    }
}

TEST_F(ControlsTest, ComboBoxesNotifyEveryChoiceOfTheUserAlsoTheSameEntryAgainButNothingSetByCode) {
    patches.InitStorage(128);
    for (const char* name : {"  0 (00)  Acoustic Grand Piano", "  1 (01)  Bright Acoustic Piano"})
        patches.AddString(name);
    EXPECT_EQ(patches.GetCount(), 2);
    EXPECT_EQ(patches.GetCurSel(), CComboBox::kError) << "adding entries selects nothing";
    EXPECT_EQ(patches.SetCurSel(1), 1);
    // With two entries, index 7 is out of range: the call fails and also clears the selection, so
    // entry 1 is no longer current. The next SetCurSel(1) brings it back, so that the first click
    // below picks an entry that is already chosen.
    EXPECT_EQ(patches.SetCurSel(7), CComboBox::kError);
    EXPECT_EQ(patches.GetCurSel(), CComboBox::kError);
    patches.SetCurSel(1);
    EXPECT_THAT(take(), IsEmpty());

    auto* combo = dialog.item<QComboBox>(1007);
    chooseInPopup(combo, 1);
    chooseInPopup(combo, 1);
    chooseInPopup(combo, 0);
    // Three clicks on entries 1, 1 and 0 give three notes, although the first two leave the
    // selection as it was.
    EXPECT_THAT(take(), ElementsAre("note 1007 1", "note 1007 1", "note 1007 1"));
    EXPECT_EQ(patches.GetCurSel(), 0);
    EXPECT_EQ(patches.GetLBText(1), "  1 (01)  Bright Acoustic Piano");
    // Only indices 0 and 1 exist; reading past the end gives an empty text, not an error.
    EXPECT_EQ(patches.GetLBText(2), "");
}

// JACK names run long ("a2j:Midi Through [14] (capture): Midi Through Port-0"): the port lists
// are chosen from, never typed into, and their opened list shows every name whole.
TEST_F(ControlsTest, ThePortListsAreReadOnlyAndOpenWideEnoughForLongNames) {
    const std::string longName = "a2j:Midi Through [14] (capture): Midi Through Port-0 of a long client";
    portsIn.AddString("Tembrix In");
    portsIn.AddString(longName);
    portsIn.SetCurSel(1);
    auto* combo = dialog.item<QComboBox>(1008);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_GE(combo->view()->minimumWidth(),
              combo->view()->fontMetrics().horizontalAdvance(QString::fromStdString(longName)));
    // The long name widens just the opened list. If the box itself grew with it, it would leave
    // its place in the dialog.
    EXPECT_GT(combo->view()->minimumWidth(), combo->width()) << "the closed box keeps its width";
    // The whole name of the choice when the pointer rests on it, then what the list is for.
    const std::string tip = combo->toolTip().toStdString();
    // rfind() with position 0 can only match at the very start, so this is a "starts with" test
    // and leaves the rest of the tip open.
    EXPECT_EQ(tip.rfind(longName + "\n\nWhere your playing comes from", 0), 0u) << tip;
    chooseInPopup(combo, 0);
    EXPECT_EQ(portsIn.GetCurSel(), 0);
    EXPECT_THAT(take(), ElementsAre("note 1008 1"));
    // Emptying the list must also drop the width reserved for the long name, or later short
    // entries would open in a needlessly wide list.
    portsIn.ResetContent();
    EXPECT_EQ(combo->view()->minimumWidth(), 0);
}

// Names equal but for case keep the order in which they were added: a.tux went in before A.tux and
// stays ahead of it. With byte order all capitals would come first, and Just5.tux would stand
// before just3.tux.
TEST_F(ControlsTest, TheCheckListBoxSortsCaseInsensitively) {
    for (const char* name : {"pythag.tux", "Just5.tux", "B.tux", "a.tux", "just3.tux", "A.tux"})
        tunings.AddString(name);
    std::vector<std::string> order;
    order.reserve(static_cast<std::size_t>(tunings.GetCount()));
    for (int i = 0; i < tunings.GetCount(); ++i) order.push_back(tunings.GetText(i));
    EXPECT_THAT(order, ElementsAre("a.tux", "A.tux", "B.tux", "just3.tux", "Just5.tux", "pythag.tux"));
    // The search begins one past the start index, so -1 means from the top. It ignores case as
    // well: JUST5.TUX finds entry 4, and a.tux searched after index 0 finds A.tux at 1.
    EXPECT_EQ(tunings.FindStringExact(-1, "JUST5.TUX"), 4);
    EXPECT_EQ(tunings.FindStringExact(0, "a.tux"), 1) << "searches on after the start index";
    EXPECT_EQ(tunings.FindStringExact(-1, "none.tux"), CCheckListBox::kError);
}

TEST_F(ControlsTest, TheCheckListBoxInsertsWhereItIsToldUnsortedAndAppendsForAnIndexOutOfRange) {
    // Step by step: b; then c, b; then c, b, a, as -1 appends at index 2; then d at index 3, as 7
    // is beyond the end. The return value is the index where the entry really landed.
    EXPECT_EQ(tunings.InsertString(0, "b.tux"), 0);
    EXPECT_EQ(tunings.InsertString(0, "c.tux"), 0);
    EXPECT_EQ(tunings.InsertString(-1, "a.tux"), 2);
    EXPECT_EQ(tunings.InsertString(7, "d.tux"), 3);
    std::vector<std::string> order;
    order.reserve(static_cast<std::size_t>(tunings.GetCount()));
    for (int i = 0; i < tunings.GetCount(); ++i) order.push_back(tunings.GetText(i));
    EXPECT_THAT(order, ElementsAre("c.tux", "b.tux", "a.tux", "d.tux"));
    EXPECT_EQ(tunings.GetCheck(0), 0);
    EXPECT_THAT(take(), IsEmpty()) << "nothing done by code notifies";
}

TEST_F(ControlsTest, CheckingAnItemNotifiesNothingWhileTheUserSelectionFocusAndDoubleClickDo) {
    for (const char* name : {"a.tux", "b.tux", "c.tux"}) tunings.AddString(name);
    tunings.SetCheck(1, 1);
    tunings.SetCurSel(2);
    EXPECT_EQ(tunings.GetCheck(1), 1);
    EXPECT_EQ(tunings.GetCurSel(), 2);
    EXPECT_THAT(take(), IsEmpty()) << "nothing done by code notifies";

    auto* list = dialog.item<QListWidget>(1011);
    list->item(2)->setCheckState(Qt::Checked);  // as a click on the check box does
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_EQ(tunings.GetCheck(2), 1);

    // Item 2 is still selected from SetCurSel(2), so the click on item 0 is a true change of
    // selection. The double click finds item 0 selected already and adds only its own note. Moving
    // the focus to 1010 at the end yields the final note.
    list->setFocus();
    const QPoint onA = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onA);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onA);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, onA);  // deselects
    dialog.item<QLineEdit>(1010)->setFocus();
    EXPECT_THAT(take(), ElementsAre("note 1011 4",    // focus gained
                                    "note 1011 1",    // selection changed
                                    "note 1011 2",    // double click
                                    "note 1011 3",    // selection cancelled
                                    "note 1011 5"));  // focus lost
}

// A menu opening over the dialog only borrows the keyboard, as on the original platform: the
// list keeps the focus and tells nothing of it, so its handlers do not run twice for nothing.
TEST_F(ControlsTest, AMenuOpenedWhileTheCheckListBoxHasFocusNotifiesNothing) {
    tunings.AddString("a.tux");
    auto* list = dialog.item<QListWidget>(1011);
    list->setFocus();
    // Takes the note of the focus gained, so that the check at the end sees only what the menu
    // causes.
    EXPECT_THAT(take(), ElementsAre("note 1011 4"));
    dialog.PopupSystemMenu(dialog.window()->mapToGlobal(QPoint(5, 5)));
    auto* menu = dialog.window()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // Waits until the menu is really on screen; closing it earlier would not exercise the focus
    // change that an open popup brings.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->close();
    EXPECT_TRUE(list->hasFocus());
    EXPECT_THAT(take(), IsEmpty());
}

TEST_F(ControlsTest, DirListsTheReadableFilesThatMatchThePatternWhateverTheirCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"just.tux", "LOUD.TUX", ".hidden.tux", "notes.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.tux"));
    // Of the five entries two count: the hidden file, the one with another extension and the
    // folder are left out, though the folder's name matches. LOUD.TUX matches in spite of its
    // capitals and sorts after just.tux, as case is ignored.
    EXPECT_EQ(tunings.Dir("*.tux", dir.path().toStdString()), 2);
    ASSERT_EQ(tunings.GetCount(), 2);
    EXPECT_EQ(tunings.GetText(0), "just.tux");
    EXPECT_EQ(tunings.GetText(1), "LOUD.TUX");
    EXPECT_EQ(tunings.Dir("*.tux", dir.filePath("missing").toStdString()), 0);
}

TEST_F(ControlsTest, ACheckBoxTogglesItselfWhenClickedAndNotifiesButSetCheckDoesNot) {
    // Starts checked, so the single click must lead to 0 and to one command; the silent
    // SetCheck(1) adds none.
    box.SetCheck(1);
    EXPECT_EQ(box.GetCheck(), 1);
    EXPECT_THAT(take(), IsEmpty());
    QTest::mouseClick(dialog.item<QCheckBox>(1003), Qt::LeftButton);
    EXPECT_EQ(box.GetCheck(), 0);
    EXPECT_THAT(take(), ElementsAre("cmd 1003"));
}

TEST_F(ControlsTest, BindingToAControlOfAnotherKindOrAMissingIdFailsAndLeavesAHarmlessHandle) {
    CDataExchange dx(dialog);
    // 1010 is an edit box and 4242 no control at all. The handle stays unbound after both, ignores
    // the setters, and reads 0 even after SetPos(3).
    CSliderCtrl wrong;
    EXPECT_FALSE(dx.control(1010, wrong));
    EXPECT_FALSE(dx.control(4242, wrong));
    EXPECT_FALSE(wrong.IsBound());
    wrong.SetRange(0, 10);
    wrong.SetPos(3);
    EXPECT_EQ(wrong.GetPos(), 0);
}

TEST_F(ControlsTest, HandlesBecomeUnboundWhenTheWindowGoes) {
    patches.AddString("x");
    // The handles outlive the widgets here. They must notice that the window is gone: counts and
    // texts read as empty, and adding reports kError.
    dialog.DestroyWindow();
    EXPECT_FALSE(patches.IsBound());
    EXPECT_EQ(patches.GetCount(), 0);
    EXPECT_EQ(patches.AddString("y"), CComboBox::kError);
    edit.SetWindowText("gone");
    EXPECT_EQ(edit.GetWindowText(), "");
}

}  // namespace
}  // namespace tembrix::test
