#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "log/debug_log.h"

namespace tembrix {
namespace {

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
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        errPrintf("%s: %s\n", kMessageBoxTitle, text.c_str());  // no screen to show it on
        return 1;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageBoxTitle), QString::fromUtf8(text), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return 1;
}

void setMessageBoxHook(std::function<void(const std::string&)> hook) { hookSlot() = std::move(hook); }

}  // namespace tembrix
