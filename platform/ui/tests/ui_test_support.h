#pragma once

// Shared pieces of the dialog framework tests: one QApplication for the whole run (offscreen
// unless a platform is chosen), a fresh application object per test, and a dialog that records
// the messages its handlers get.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/win_app.h"

namespace tembrix::test {

class UiTest : public ::testing::Test {
protected:
    // Dispatches every queued message; returns how many.
    int pumpAll() {
        int n = 0;
        while (app.peekMessage()) {
            app.PumpMessage();
            ++n;
        }
        return n;
    }

    CWinApp app;
};

// Records "cmd <id>", "note <id> <code>", "msg <number>", "hscroll <id>", "sys <id>", "ok",
// "cancel" for the ids it is told to listen to.
class RecordingDialog : public CDialog {
public:
    explicit RecordingDialog(int templateId = kIddTembrixDialog, CDialog* parent = nullptr)
        : CDialog(templateId, parent) {}

    void listenCommand(int id) {
        onCommand(id, [this, id] { log.push_back("cmd " + std::to_string(id)); });
    }
    void listenNotify(int id, int code) {
        onNotify(id, code,
                 [this, id, code] { log.push_back("note " + std::to_string(id) + " " + std::to_string(code)); });
    }
    void listenMessage(int number) {
        onMessage(number, [this, number] { log.push_back("msg " + std::to_string(number)); });
    }
    void listenScroll() {
        onHScroll([this](int id, int) { log.push_back("hscroll " + std::to_string(id)); });
    }
    void listenSysCommand() {
        onSysCommand([this](int id) { log.push_back("sys " + std::to_string(id)); });
    }

    void OnOK() override {
        log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        log.push_back("cancel");
        CDialog::OnCancel();
    }

    // Shows the window and waits until it is active, so focus and keys behave as on a desktop.
    bool showActive() {
        ShowWindow(true);
        QApplication::setActiveWindow(window());
        return QTest::qWaitForWindowActive(window());
    }

    template <class W>
    W* item(int id) {
        return qobject_cast<W*>(GetDlgItem(id));
    }

    std::vector<std::string> log;
};

}  // namespace tembrix::test
