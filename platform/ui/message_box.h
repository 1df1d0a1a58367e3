#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tembrix {

constexpr const char* kMessageBoxTitle = "Tembrix";

// Shows `text` in a modal message box titled "Tembrix" with one "OK" button and waits until it
// is closed; returns 1 (OK). Messages queued meanwhile wait in the queue. Without a QApplication
// the text goes to standard error instead. Dialog's thread only.
int messageBox(const std::string& text, QWidget* parent = nullptr);

// When set, messageBox hands its text to `hook` and returns 1 without showing anything (for
// tests of the dialogs that use it, and headless runs). An empty function restores the box.
void setMessageBoxHook(std::function<void(const std::string& text)> hook);

}  // namespace tembrix
