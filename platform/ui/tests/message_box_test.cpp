/*
 * Checks messageBox() both with a real QMessageBox and with a hook in its place. The call blocks
 * until the box closes, so a test first queues a timer that fires inside the box's modal loop. The
 * timer copies title, text and buttons into a SeenBox and presses the button, and the test
 * compares the copies afterwards.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "platform/ui/message_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace tembrix::test {
namespace {

struct SeenBox {
    QString title, text;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Reads the open message box and presses its only button, from inside its modal loop.
void pressOkWhenShown(SeenBox& seen) {
    // Even with no delay the timer fires only once an event loop runs, which is the one inside
    // messageBox(); `seen` is held by reference and must live until then.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) box = b;
        }
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(b->text());
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
}

TEST(MessageBox, ShowsTheTextUnderTheTitleTembrixWithOneOkButtonUntilItIsPressed) {
    SeenBox seen;
    pressOkWhenShown(seen);
    EXPECT_EQ(messageBox(" Input on 5 Not found!!"), 1);
    EXPECT_EQ(seen.title, "Tembrix");
    EXPECT_EQ(seen.text, " Input on 5 Not found!!");
    ASSERT_EQ(seen.buttons.size(), 1);
    EXPECT_EQ(seen.buttons.front().remove('&'), "OK");
}

TEST(MessageBox, TextIsShownAsItStandsNotAsMarkup) {
    SeenBox seen;
    pressOkWhenShown(seen);
    messageBox("<b>Tembrix In</b>");  // a device name may hold anything
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box has closed";
    EXPECT_EQ(seen.text, "<b>Tembrix In</b>");
    EXPECT_EQ(seen.format, Qt::PlainText);
}

TEST(MessageBox, AHookTakesTheTextInsteadOfShowingABox) {
    std::vector<std::string> texts;
    setMessageBoxHook([&texts](const std::string& text) { texts.push_back(text); });
    EXPECT_EQ(messageBox(" Output on 3 Not found!!"), 1);
    // The hook refers to the local `texts`, so it is cleared before that vector goes away.
    setMessageBoxHook({});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], " Output on 3 Not found!!");
}

}  // namespace
}  // namespace tembrix::test
