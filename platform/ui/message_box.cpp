/*
 * Tells or asks the user something through the desktop, unless a hook is set to take the call
 * instead. Each call tries its hook first; the two boxes then check for a QApplication before they
 * build a widget. The hooks are shared by the whole process and have no lock, so setting one must
 * not overlap a call that reads it.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "log/debug_log.h"

namespace tembrix {
namespace {

// Returned by reference, so that the setter assigns to the same object the calls test; it is built
// on first use.
std::function<void(const std::string&)>& hookSlot() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

int messageBox(const std::string& text, QWidget* parent) {
    if (hookSlot()) {
        hookSlot()(text);
        return 1;
    }
    // The cast also turns down a plain QCoreApplication, under which Qt cannot create widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        errPrintf("%s: %s\n", kMessageBoxTitle, text.c_str());  // no screen to show it on
        return 1;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageBoxTitle), QString::fromUtf8(text), QMessageBox::Ok,
                    parent);
    // Without this Qt guesses the format, and text that looks like HTML would be rendered as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return 1;
}

void setMessageBoxHook(std::function<void(const std::string&)> hook) { hookSlot() = std::move(hook); }

namespace {

std::function<SaveChoice(const std::string&)>& saveHookSlot() {
    static std::function<SaveChoice(const std::string&)> hook;
    return hook;
}

std::function<bool(const std::string&)>& openHookSlot() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

}  // namespace

SaveChoice askSaveChanges(const std::string& text, QWidget* parent) {
    if (saveHookSlot()) return saveHookSlot()(text);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return SaveChoice::kCancel;
    // "Save?\n\nKey changed." gives the question "Save?" and the explanation "Key changed.";
    // without a newline, substr takes the whole text as the question.
    const std::size_t lineEnd = text.find('\n');
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kMessageBoxTitle),
                    QString::fromStdString(text.substr(0, lineEnd)),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    if (lineEnd != std::string::npos) {
        // For "Save?\n" nothing follows the newlines and rest is npos, which substr would answer
        // by throwing.
        std::size_t rest = text.find_first_not_of('\n', lineEnd);
        box.setInformativeText(QString::fromStdString(rest == std::string::npos ? "" : text.substr(rest)));
    }
    box.setDefaultButton(QMessageBox::Cancel);
    // Closing the box by its title bar counts as this button too.
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::kSave;
    case QMessageBox::Discard: return SaveChoice::kDiscard;
    default: return SaveChoice::kCancel;
    }
}

void setSaveChangesHook(std::function<SaveChoice(const std::string&)> hook) { saveHookSlot() = std::move(hook); }

bool openInDesktop(const std::string& url) {
    if (openHookSlot()) return openHookSlot()(url);
    // The url needs its scheme: QUrl does not turn a bare path into a file URL.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void setOpenInDesktopHook(std::function<bool(const std::string&)> hook) { openHookSlot() = std::move(hook); }

}  // namespace tembrix
