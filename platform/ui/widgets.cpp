#include "platform/ui/widgets.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QResizeEvent>

#include "platform/ui/message_queue.h"

namespace tembrix {
namespace {

// The virtual-key codes of the original platform for the keys that are not letters, digits,
// space or function keys.
struct KeyCode {
    int qtKey;
    int code;
};
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},      {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},
    {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},        {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},   {Qt::Key_Delete, 0x2E},     {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},      {Qt::Key_NumLock, 0x90},  {Qt::Key_ScrollLock, 0x91},
};

// The flags of a key-down, as the original platform gives them: the scan code in the low byte,
// and this bit when the key was already down (an auto-repeat). Not an event type code.
constexpr int kKeyFlagWasDown = 0x4000;

// The key code of the original platform; 0 for a key it has none for.
int virtualKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
        qtKey == Qt::Key_Space)
        return qtKey;  // the same ASCII codes
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    for (const KeyCode& k : kKeyCodes)
        if (k.qtKey == qtKey) return k.code;
    return 0;
}

// A popup menu (the box's own context menu, a menu of the menu bar) and the menu bar's keyboard
// mode only borrow the keyboard: on the original platform the control keeps its focus.
bool focusOnlyBorrowed(const QFocusEvent* event) {
    return event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason;
}

}  // namespace

NotifyingEdit::NotifyingEdit(QWidget* parent, NotifyFn notify) : QLineEdit(parent), notify_(std::move(notify)) {}

void NotifyingEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!focusOnlyBorrowed(event) && notify_) notify_(Notify::KillFocus);
}

CheckListWidget::CheckListWidget(QWidget* parent, NotifyFn notify) : QListWidget(parent), notify_(std::move(notify)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemSelectionChanged, [this] { selectionChangedByUser(); });
    // Ticking an item changes its check state when the click ends (the press has come and gone
    // as a selection change): this is the notice that the choice of items changed.
    connect(this, &QListWidget::itemChanged, [this] {
        if (byCodeDepth_ == 0 && notify_) notify_(Notify::CheckChange);
    });
}

void CheckListWidget::selectionChangedByUser() {
    if (byCodeDepth_ > 0 || !notify_) return;
    notify_(selectedItems().isEmpty() ? Notify::SelCancel : Notify::SelChange);
}

void CheckListWidget::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    if (!focusOnlyBorrowed(event) && notify_) notify_(Notify::SetFocus);
}

void CheckListWidget::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    if (!focusOnlyBorrowed(event) && notify_) notify_(Notify::KillFocus);
}

void CheckListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const bool onItem = itemAt(event->position().toPoint()) != nullptr;
    QListWidget::mouseDoubleClickEvent(event);
    if (onItem && notify_) notify_(Notify::DblClk);
}

DialogWindow::DialogWindow(QWidget* parent, Hooks hooks)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      hooks_(std::move(hooks)) {}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (hooks_.escape) hooks_.escape();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (hooks_.enter) hooks_.enter();
        return;
    }
    if (hooks_.keyDown) {
        const int previousDown = event->isAutoRepeat() ? kKeyFlagWasDown : 0;
        hooks_.keyDown(virtualKeyCode(key), 1, static_cast<int>(event->nativeScanCode() & 0xFF) | previousDown);
    }
    QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the dialog ends only through its own handlers
    if (hooks_.close) hooks_.close();
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (hooks_.resized) hooks_.resized();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (hooks_.systemMenu) hooks_.systemMenu(event->globalPos());
}

}  // namespace tembrix
