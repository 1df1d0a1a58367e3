#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace tembrix {

// What a queued message is. Everything the dialogs react to travels as one of these, in one FIFO
// queue, so handlers run one at a time in posting order.
enum class MsgKind : std::uint8_t {
    Command,     // a command (posted, a button, a menu item) or a control's notification:
                 // id = command or control id, code = a Notify code
    User,        // a message with a number of the program's own (1074, 1075, ...): id = number
    HScroll,     // the user moved a slider: id = slider id, code = a SliderAction
    SysCommand,  // an item of the system menu: id = its command id
    KeyDown,     // a key that no control took: id = key code, code = repeat count, flags
    Quit,        // ends a message loop: code = exit code
};

// Notification codes, carried in `Message::code` of a Command. Buttons, check boxes, menu items
// and posted commands all carry Clicked.
struct Notify {
    static constexpr int Clicked = 0;
    static constexpr int SelChange = 1;  // a list or combo box selection chosen by the user
    static constexpr int DblClk = 2;
    static constexpr int SelCancel = 3;  // the user cleared the selection of a list box
    static constexpr int SetFocus = 4;
    static constexpr int KillFocus = 5;
    static constexpr int ErrSpace = -2;    // a list ran out of memory; never sent
    static constexpr int CheckChange = 6;  // the user ticked or unticked an item of a check list box
};

// What the user did to a slider, carried in `Message::code` of an HScroll.
struct SliderAction {
    static constexpr int LineUp = 0;
    static constexpr int LineDown = 1;
    static constexpr int PageUp = 2;
    static constexpr int PageDown = 3;
    static constexpr int ThumbTrack = 5;  // dragged (or wheeled) to a new position
    static constexpr int Top = 6;
    static constexpr int Bottom = 7;
};

// The system command that closes a window (the "Close" item of the system menu).
constexpr int kScClose = 0xF060;

struct Message {
    MsgKind kind = MsgKind::Command;
    int window = 0;  // handle of the dialog it goes to; 0 for the quit message
    int id = 0;
    int code = 0;
    int flags = 0;
};

// A FIFO of messages. Thread-safe: any thread may post; the dialog's thread takes.
class MessageQueue {
public:
    void post(const Message& message);
    std::optional<Message> take();        // removes and returns the oldest message
    std::optional<Message> peek() const;  // the oldest message, left in the queue
    bool empty() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<Message> messages_;  // guarded by mutex_
};

}  // namespace tembrix
