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

// The answers to "Save changes?".
enum class SaveChoice { kSave, kDiscard, kCancel };

// Asks `text` (its first line the question, the rest why) in a modal box titled "Tembrix" with
// the buttons "Save", "Discard" (end without saving) and "Cancel" (the default and Esc: go on);
// waits for the answer. Without a QApplication it answers kCancel. Dialog's thread only.
SaveChoice askSaveChanges(const std::string& text, QWidget* parent = nullptr);

// When set, askSaveChanges hands its text to `hook` and returns its answer instead of asking.
void setSaveChangesHook(std::function<SaveChoice(const std::string& text)> hook);

// Opens url in the desktop's viewer for it (a file in the program that shows such files);
// false when the desktop has none. When set, `hook` is handed the url instead (tests).
bool openInDesktop(const std::string& url);
void setOpenInDesktopHook(std::function<bool(const std::string& url)> hook);

}  // namespace tembrix
