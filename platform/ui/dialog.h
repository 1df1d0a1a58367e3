#pragma once

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/resources.h"

class QMenuBar;

namespace tembrix {

class CDialog;
class DialogWindow;

// Binds control handles to the controls of a dialog, by id (in DoDataExchange).
class CDataExchange {
public:
    explicit CDataExchange(CDialog& dialog) : dialog_(dialog) {}
    // Binds `control` to the dialog's control `id`; false (and an error line in the log) when
    // there is no such control or it is of another kind.
    template <class Control>
    bool control(int id, Control& c);

private:
    CDialog& dialog_;
};

// A dialog built from a template (resources.h): modal (DoModal) or modeless (Create). All its
// messages come through the application's one queue; the message map routes them to handlers.
// Unless the map routes them elsewhere, command 1 runs OnOK and command 2 OnCancel; Esc sends
// command 2, and the close button the system command kScClose (which by default acts as command
// 2); Enter presses the focused push button, else the default button while it is enabled and
// visible, else nothing. A resizable template's window grows (never below the template's size)
// and its controls follow their anchors; each control shows its template's tip. Dialog's thread
// only.
class CDialog {
public:
    explicit CDialog(int templateId, CDialog* parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Shows the dialog modally: builds the window, runs OnInitDialog, then pumps the
    // application's messages (idling and waiting in between) until EndDialog. Returns the
    // EndDialog result, or -1 when the window could not be built or the quit message came (which
    // is posted again for the loops outside). The window is destroyed before it returns.
    virtual int DoModal();
    // Builds the window from the template and runs OnInitDialog, without showing it; false when
    // the template is unknown or there is no application object or QApplication. Does nothing
    // when built.
    bool Create();
    void ShowWindow(bool show = true);
    void DestroyWindow();
    // Ends the dialog with `result`: a modal loop returns it after the message being handled; a
    // modeless dialog's window is destroyed at once.
    void EndDialog(int result);
    bool hasWindow() const { return window_ != nullptr; }
    bool isModalRunning() const { return modalRunning_; }
    // DoModal runs the dialog without showing its window (ShowWindow shows it later): a program
    // whose window a session manager keeps hidden.
    void setModalHidden(bool hidden) { modalHidden_ = hidden; }

    // Binds the controls (DoDataExchange), sets the focus to the first control; returns 1.
    virtual int OnInitDialog();
    virtual void DoDataExchange(CDataExchange& dx);
    virtual void OnOK();      // EndDialog(1)
    virtual void OnCancel();  // EndDialog(2)

    // The message map. A later entry for the same message replaces the earlier one.
    void onCommand(int id, std::function<void()> handler);  // command or click (Notify::Clicked)
    void onNotify(int id, int code, std::function<void()> handler);
    void onMessage(int number, std::function<void()> handler);              // MsgKind::User
    void onHScroll(std::function<void(int sliderId, int action)> handler);  // any slider
    void onSysCommand(std::function<void(int id)> handler);
    void onKeyDown(std::function<void(int key, int repeat, int flags)> handler);
    // The system command's default: kScClose acts as command 2; others do nothing.
    void DefaultSysCommand(int id);

    // Queue a message to this dialog itself (command with Notify::Clicked, or a User message).
    void PostCommand(int id);
    void PostMessage(int number);
    void post(MsgKind kind, int id, int code, int flags = 0);
    // Runs the handler of `message` now (the application calls this for queued messages).
    void dispatch(const Message& message);

    // Controls by id (null, false or nothing for an unknown id).
    QWidget* GetDlgItem(int id) const;
    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    void ShowDlgItem(int id, bool show);

    bool SetMenu(const CMenu& menu);  // the menu bar; the client area moves down under it
    CMenu& GetSystemMenu() { return systemMenu_; }
    void SetIcon(const QIcon& icon);
    // Opens the system menu (a popup that queues its items' system commands) at a screen point.
    void PopupSystemMenu(QPoint globalPos);

    int templateId() const { return templateId_; }
    int handle() const { return handle_; }
    QWidget* window() const;                         // the top-level window, or null before Create
    QWidget* clientArea() const { return client_; }  // controls stand here, in pixels
    const DialogUnits& units() const { return units_; }

private:
    using Key = std::tuple<MsgKind, int, int>;
    void buildControls(const DialogTemplate& t);
    void focusFirstControl(const DialogTemplate& t);  // the first one that takes Tab
    QWidget* makeControl(const ControlTemplate& c);
    void pressEnter();
    void layOut();
    void placeControls();  // at the template's places, moved and grown by their anchors
    void addMenuAction(QWidget& menu, const CMenu::Item& item, MsgKind kind);

    // A control at its template place (pixels) and how it follows a grown dialog.
    struct Placed {
        QPointer<QWidget> widget;
        QRect at;
        int anchor = 0;
        int listRow = 0;  // a list box, which shows whole rows only: the height of one; else 0
    };

    int templateId_;
    CDialog* parent_;
    int handle_ = 0;
    QPointer<QWidget> window_;       // a DialogWindow, owned; deleted by DestroyWindow (or by its parent)
    QWidget* client_ = nullptr;      // owned by window_
    QMenuBar* menuBar_ = nullptr;    // owned by window_
    std::map<int, QWidget*> items_;  // by id; owned by client_
    std::vector<Placed> placed_;     // every control, in template order
    QSize templateSize_;             // the client area at the template's size, in pixels
    bool resizable_ = false;
    int defaultId_ = 0;
    DialogUnits units_;
    QIcon icon_;
    CMenu systemMenu_;
    std::map<Key, std::function<void(const Message&)>> map_;
    bool modalRunning_ = false;
    bool modalHidden_ = false;
    bool ended_ = false;
    int result_ = -1;
};

template <class Control>
bool CDataExchange::control(int id, Control& c) {
    return c.attach(dialog_.GetDlgItem(id), id);
}

}  // namespace tembrix
