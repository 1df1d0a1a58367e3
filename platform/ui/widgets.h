#pragma once

// The Qt widgets behind the controls: each turns the user's actions into a notification code
// handed to `notify`, which queues it. Nothing done by code notifies.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <functional>

namespace tembrix {

using NotifyFn = std::function<void(int code)>;

class NotifyingEdit : public QLineEdit {
public:
    NotifyingEdit(QWidget* parent, NotifyFn notify);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    NotifyFn notify_;
};

class CheckListWidget : public QListWidget {
public:
    CheckListWidget(QWidget* parent, NotifyFn notify);

    // While one of these lives, selection changes are the program's own and notify nothing.
    class ByCode {
    public:
        explicit ByCode(CheckListWidget& list) : list_(list) { ++list_.byCodeDepth_; }
        ~ByCode() { --list_.byCodeDepth_; }
        ByCode(const ByCode&) = delete;
        ByCode& operator=(const ByCode&) = delete;

    private:
        CheckListWidget& list_;
    };

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void selectionChangedByUser();

    NotifyFn notify_;
    int byCodeDepth_ = 0;
};

// The top-level window of a dialog. Keys and window requests become calls of these hooks.
class DialogWindow : public QWidget {
public:
    struct Hooks {
        std::function<void()> escape;                                 // Esc
        std::function<void()> enter;                                  // Enter or Return
        std::function<void()> close;                                  // the window's close button
        std::function<void(QPoint globalPos)> systemMenu;             // right click on the dialog
        std::function<void(int key, int repeat, int flags)> keyDown;  // any other key
        std::function<void()> resized;                                // the window has a new size
    };
    DialogWindow(QWidget* parent, Hooks hooks);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Hooks hooks_;
};

}  // namespace tembrix
