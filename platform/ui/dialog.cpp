/*
 * Builds a dialog's window from a template and turns what the user does into queued messages.
 * Create makes the window, registers it for a handle, builds and lays out the controls and then
 * calls OnInitDialog. Qt signals and window hooks mostly call post, which queues a Message under
 * that handle; dispatch later looks up its handler in map_ or falls back to the default for OK,
 * Cancel and Close. DoModal runs its own message loop until EndDialog sets ended_. Handlers live
 * in map_ and outlast the window, while items_, placed_ and the widget pointers are dropped with
 * it.
 */
#include "platform/ui/dialog.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <climits>

#include "log/debug_log.h"
#include "platform/ui/app_icon.h"
#include "platform/ui/live_strip.h"
#include "platform/ui/widgets.h"
#include "platform/ui/win_app.h"

namespace tembrix {
namespace {

// It takes the place of an id or code in a map key, so no real message may use this value.
constexpr int kAny = INT_MIN;  // a message map entry for every id or code

// A growing value counts as "down", a shrinking one as "up". Dragging, and every action without a
// case of its own, is reported as ThumbTrack.
int sliderActionCode(int qtAction) {
    switch (qtAction) {
    case QAbstractSlider::SliderSingleStepAdd: return SliderAction::LineDown;
    case QAbstractSlider::SliderSingleStepSub: return SliderAction::LineUp;
    case QAbstractSlider::SliderPageStepAdd: return SliderAction::PageDown;
    case QAbstractSlider::SliderPageStepSub: return SliderAction::PageUp;
    case QAbstractSlider::SliderToMinimum: return SliderAction::Top;
    case QAbstractSlider::SliderToMaximum: return SliderAction::Bottom;
    default: return SliderAction::ThumbTrack;
    }
}

// The height of one row of a list box of check boxes.
int listRowHeight(QListWidget& list) {
    QListWidgetItem probe(QStringLiteral("Xy"));
    probe.setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    probe.setCheckState(Qt::Unchecked);
    list.addItem(&probe);
    // The list has to be empty here, since row 0 is what gets measured. The probe is a local
    // object and must be taken out again before it goes out of scope.
    const int row = std::max(1, list.sizeHintForRow(0));
    list.takeItem(0);
    return row;
}

// A list box shows whole rows only: its height shrinks to the frame plus a whole number of rows.
int integralListHeight(const QListWidget& list, int row, int height) {
    const int frame = 2 * list.frameWidth();
    // With a frame of 2, rows of 20 and a height of 105, (105 - 2) / 20 gives 5 rows and a height
    // of 102. A height too small for one row still gets one.
    return frame + std::max(1, (height - frame) / row) * row;
}

// What is missing to build a dialog's window (widgets need a QApplication), or null.
const char* whyNoWindow(const CWinApp* app, const DialogTemplate* t) {
    if (app == nullptr) return "no application object";
    // The cast also fails when there is no application instance at all, or one without widget
    // support.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return "no QApplication";
    if (t == nullptr) return "no such template";
    return nullptr;
}

QString text(const char* s) { return QString::fromUtf8(s != nullptr ? s : ""); }

}  // namespace

// The system menu starts with Close alone. No window exists until Create.
CDialog::CDialog(int templateId, CDialog* parent) : templateId_(templateId), parent_(parent) {
    systemMenu_.AppendItem(kScClose, "&Close");
}

// The window's hooks and the signal handlers hold a pointer to this object, so the window must not
// outlive it.
CDialog::~CDialog() { DestroyWindow(); }

QWidget* CDialog::window() const { return window_.data(); }

// Calling it again while the window exists changes nothing and does not run OnInitDialog again.
// The window is created hidden; ShowWindow or DoModal shows it.
bool CDialog::Create() {
    if (window_) return true;
    if (handle_ != 0) DestroyWindow();  // the window went with its parent's: drop the old handle
    CWinApp* app = CWinApp::instance();
    const DialogTemplate* t = findDialogTemplate(templateId_);
    if (const char* missing = whyNoWindow(app, t)) {
        logPrintf("ERROR: dialog %d: %s.\n", templateId_, missing);
        return false;
    }
    DialogWindow::Hooks hooks;
    // Escape and the close button queue messages instead of closing the window at once, so a
    // derived dialog can handle or refuse them.
    hooks.escape = [this] { post(MsgKind::Command, kIdCancel, Notify::Clicked); };
    hooks.close = [this] { post(MsgKind::SysCommand, kScClose, 0); };
    hooks.resized = [this] { layOut(); };
    hooks.enter = [this] { pressEnter(); };
    hooks.systemMenu = [this](QPoint at) { PopupSystemMenu(at); };
    hooks.keyDown = [this](int key, int repeat, int flags) { post(MsgKind::KeyDown, key, repeat, flags); };
    window_ = new DialogWindow(parent_ != nullptr ? parent_->window() : nullptr, std::move(hooks));
    // post drops everything while the handle is 0, so this comes before the controls are built and
    // OnInitDialog runs. ended_ and result_ are reset here too, since OnInitDialog may already
    // call EndDialog.
    handle_ = app->registerWindow(this);
    ended_ = false;
    result_ = -1;

    const QFont font = dialogFont(t->fontFace, t->fontPoints);
    window_->setFont(font);
    // Template coordinates scale with the font, so the units are measured from the same font that
    // the window was just given.
    units_ = measureDialogUnits(font);
    window_->setWindowTitle(text(t->caption));
    client_ = new QWidget(window_.data());
    templateSize_ = units_.toPixels(0, 0, t->cx, t->cy).size();
    resizable_ = t->resizable;
    client_->resize(templateSize_);
    buildControls(*t);
    layOut();
    if (!icon_.isNull()) window_->setWindowIcon(icon_);

    // A return of 0 means that OnInitDialog has set the focus itself. If it ended the dialog,
    // items_ is empty by now and the search for a control finds nothing.
    if (OnInitDialog() != 0) focusFirstControl(*t);
    return true;
}

void CDialog::focusFirstControl(const DialogTemplate& t) {
    for (const ControlTemplate& c : t.controls) {
        QWidget* w = GetDlgItem(c.id);
        // isHidden asks about the control's own flag. isVisible would be false for every control
        // here, because the window is not shown yet.
        if (w != nullptr && w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Goes through the template in order, which also fixes the order in which Tab visits the controls
// and focusFirstControl tries them.
void CDialog::buildControls(const DialogTemplate& t) {
    for (const ControlTemplate& c : t.controls) {
        QWidget* w = makeControl(c);
        QRect r = units_.toPixels(c.x, c.y, c.cx, c.cy);
        if (c.kind == ControlKind::DropList || c.kind == ControlKind::DropCombo) {
            // The template height is the opened list's; the closed box is one line high.
            auto* combo = static_cast<QComboBox*>(w);
            const int closed = combo->sizeHint().height();
            const int row = combo->fontMetrics().height() + 2;
            // What remains of the template height below the closed box is divided into rows: with
            // 120 in all, 24 for the box and rows of 16, (120 - 24) / 16 shows 6 entries.
            combo->setMaxVisibleItems(std::max(1, (r.height() - closed) / row));
            // The closed box keeps its width and shows the whole name of its choice when the
            // pointer rests on it (below); the opened list is as wide as its longest name (CComboBox).
            r.setHeight(closed);
        }
        if (c.tip != nullptr) w->setToolTip(text(c.tip));
        if (c.kind == ControlKind::DropList || c.kind == ControlKind::DropCombo) {
            // The closed box names its choice in full below what the box is for.
            auto* combo = static_cast<QComboBox*>(w);
            const QString tip = text(c.tip);
            QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo, tip](const QString& now) {
                combo->setToolTip(tip.isEmpty() ? now : now.isEmpty() ? tip : now + "\n\n" + tip);
            });
        }
        const int row = c.kind == ControlKind::CheckListBox ? listRowHeight(*static_cast<QListWidget*>(w)) : 0;
        // Stores the rectangle before the list height is rounded to whole rows. placeControls adds
        // growth to the full height and rounds afterwards, so no leftover pixels are lost.
        placed_.push_back({w, r, c.anchor, row});
        if (row > 0) r.setHeight(integralListHeight(*static_cast<QListWidget*>(w), row, r.height()));
        w->setGeometry(r);
        if (c.hidden) w->hide();
        // Static controls share this id, so they are placed but cannot be found with GetDlgItem.
        if (c.id == kIdStatic) continue;
        if (items_.count(c.id) != 0) logPrintf("ERROR: dialog %d: control id %d twice.\n", t.id, c.id);
        // When an id occurs twice, the later control takes the entry and GetDlgItem no longer
        // finds the earlier one.
        items_[c.id] = w;
    }
}

// Makes the widget as a child of client_, which owns it, and connects its signals to post. The
// signals used for buttons and combo boxes come from the user's actions, so values set by code
// queue nothing.
QWidget* CDialog::makeControl(const ControlTemplate& c) {
    const int id = c.id;
    NotifyFn notify = [this, id](int code) { post(MsgKind::Command, id, code); };
    switch (c.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(text(c.text), client_);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(client_);
        const QRect r = units_.toPixels(c.x, c.y, c.cx, c.cy);
        label->setPixmap(loadIcon(c.iconId).pixmap(std::min(r.width(), r.height())));
        return label;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text(c.text), client_);
        // Which button Enter presses is decided in pressEnter, not by Qt's automatic default
        // button.
        button->setAutoDefault(false);
        if (c.kind == ControlKind::DefPushButton) {
            button->setDefault(true);
            defaultId_ = id;
        }
        QObject::connect(button, &QPushButton::clicked, button, [notify] { notify(Notify::Clicked); });
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text(c.text), client_);
        QObject::connect(box, &QCheckBox::clicked, box, [notify] { notify(Notify::Clicked); });
        return box;
    }
    case ControlKind::Edit: return new NotifyingEdit(client_, notify);
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, client_);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setRange(0, 100);
        // The same fifth of the range that CSliderCtrl::SetRange uses.
        slider->setPageStep(20);
        // Qt emits actionTriggered before the slider's value has taken the new position. As the
        // message is queued, its handler runs later and reads the new value.
        QObject::connect(slider, &QAbstractSlider::actionTriggered, slider,
                         [this, id](int action) { post(MsgKind::HScroll, id, sliderActionCode(action)); });
        return slider;
    }
    case ControlKind::DropList:
    case ControlKind::DropCombo: {
        auto* combo = new QComboBox(client_);
        if (c.kind == ControlKind::DropCombo) {
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
        }
        QObject::connect(combo, &QComboBox::activated, combo, [notify] { notify(Notify::SelChange); });
        return combo;
    }
    case ControlKind::CheckListBox: {
        auto* list = new CheckListWidget(client_, notify);
        list->setUniformItemSizes(true);
        list->setTextElideMode(Qt::ElideMiddle);  // a path keeps its file name in view
        return list;
    }
    case ControlKind::Notice: {
        auto* label = new QLabel(text(c.text), client_);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path to copy
        return label;
    }
    case ControlKind::LiveStrip: return new LiveStripWidget(client_);
    }
    // A kind without a case gets an empty widget, because buildControls uses the result without a
    // null check.
    return new QWidget(client_);
}

// The menu bar at the top, the client area below it. A fixed dialog is as large as its template;
// a resizable one at least so, its client area taking the rest of the window.
void CDialog::layOut() {
    if (!window_ || client_ == nullptr) return;
    int top = 0;
    if (menuBar_ != nullptr) {
        // The bar may wrap onto several lines, so its height is asked for at the template's width.
        top = menuBar_->heightForWidth(templateSize_.width());
        if (top <= 0) top = menuBar_->sizeHint().height();
    }
    const QSize least(templateSize_.width(), templateSize_.height() + top);
    if (!resizable_) {
        // No minimum is handled apart in this case: a fixed size sets minimum and maximum
        // together.
        window_->setFixedSize(least);
    } else if (window_->minimumSize() != least) {
        // The window opens at the template's size (first laid out, or the menu bar come) and may
        // grow from there.
        window_->setMinimumSize(least);
        // A visible window keeps any size the user has given it and grows only where the new
        // minimum demands it. The minimum is set first, so a layOut called again by this resize
        // finds it equal and skips the branch.
        window_->resize(window_->isVisible() ? least.expandedTo(window_->size()) : least);
    }
    const QSize size = resizable_ ? window_->size().expandedTo(least) : least;
    if (menuBar_ != nullptr) menuBar_->setGeometry(0, 0, size.width(), top);
    client_->setGeometry(0, top, size.width(), size.height() - top);
    placeControls();
}

// dx and dy say how much larger the client area is than the template; layOut keeps them from being
// negative. With 60 pixels of extra width, kMoveX shifts a control right by 60 and kGrowX makes it
// 60 wider.
void CDialog::placeControls() {
    const int dx = client_->width() - templateSize_.width();
    const int dy = client_->height() - templateSize_.height();
    for (const Placed& p : placed_) {
        if (!p.widget || p.anchor == kFixed) continue;
        // Starts from the template's rectangle and not from the present geometry; otherwise each
        // resize would add its growth to the last one's.
        QRect r = p.at;
        if (p.anchor & kMoveX) r.translate(dx, 0);
        if (p.anchor & kMoveY) r.translate(0, dy);
        if (p.anchor & kGrowX) r.setWidth(r.width() + dx);
        if (p.anchor & kGrowY) r.setHeight(r.height() + dy);
        if (p.listRow > 0)
            r.setHeight(integralListHeight(*static_cast<QListWidget*>(p.widget.data()), p.listRow, r.height()));
        p.widget->setGeometry(r);
    }
}

// A focused push button wins over the default one. From any other control Enter goes to the
// default button, and nothing happens when that one is disabled or hidden.
void CDialog::pressEnter() {
    auto usable = [this](QWidget* w) { return w != nullptr && w->isEnabled() && w->isVisibleTo(window_.data()); };
    auto* focused = qobject_cast<QPushButton*>(window_->focusWidget());
    if (usable(focused)) {
        focused->click();
        return;
    }
    auto* def = qobject_cast<QPushButton*>(GetDlgItem(defaultId_));
    if (usable(def)) def->click();
}

void CDialog::ShowWindow(bool show) {
    if (!window_) return;
    window_->setVisible(show);
    if (show) window_->activateWindow();
}

void CDialog::DestroyWindow() {
    // The window may have gone already with its parent's window; its handle goes here.
    if (!window_ && handle_ == 0) return;
    // The order matters: with the handle at 0 and the tables empty, a signal sent while the
    // widgets are being deleted queues nothing and finds no dangling pointer. ended_ also stops a
    // running DoModal loop.
    if (CWinApp* app = CWinApp::instance()) app->unregisterWindow(handle_);
    handle_ = 0;
    items_.clear();
    placed_.clear();
    client_ = nullptr;
    menuBar_ = nullptr;
    ended_ = true;
    // Deletes the client area, the controls and the menu bar as well, being children of the
    // window; their pointers were only cleared above.
    delete window_.data();
    window_ = nullptr;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    // Under DoModal the window stays until the loop has ended, and DoModal removes it. Without
    // that loop it goes at once, so a handler must not use the controls after EndDialog.
    if (!modalRunning_) DestroyWindow();
}

// Returns the value given to EndDialog, or -1 when the window could not be made, the program is
// quitting or the window was destroyed without a result.
int CDialog::DoModal() {
    CWinApp* app = CWinApp::instance();
    if (!Create()) return -1;
    if (!ended_) {  // OnInitDialog may have ended it already
        window_->setWindowModality(Qt::ApplicationModal);
        if (!modalHidden_) ShowWindow(true);
    }
    modalRunning_ = true;
    bool idle = true;
    long idleCount = 0;
    while (!ended_) {
        if (!app->peekMessage()) {
            // With the queue empty, OnIdle is called with 0, 1, 2 and so on until it returns 0;
            // only then does the loop block for work. Each message pumped starts the count again.
            if (idle) {
                idle = app->OnIdle(idleCount++) != 0;
            } else {
                app->waitForWork(-1);
            }
            continue;
        }
        if (app->PumpMessage() == 0) {  // the quit message: the loops outside see it too
            app->postQuitMessage(app->lastQuitCode());
            result_ = -1;
            break;
        }
        idle = true;
        idleCount = 0;
    }
    modalRunning_ = false;
    // EndDialog inside OnInitDialog has already destroyed the window. The loop is then skipped and
    // its result still returned from here.
    const int result = result_;
    DestroyWindow();
    return result;
}

// Binds the controls through DoDataExchange. A derived dialog that overrides this has to call it
// before it uses its control handles.
int CDialog::OnInitDialog() {
    CDataExchange dx(*this);
    DoDataExchange(dx);
    return 1;
}

void CDialog::DoDataExchange(CDataExchange&) {}

void CDialog::OnOK() { EndDialog(kIdOk); }

void CDialog::OnCancel() { EndDialog(kIdCancel); }

// Menu actions are queued with the same code as button clicks, so one handler serves a button and
// a menu item of the same id. Registering an id again replaces its handler.
void CDialog::onCommand(int id, std::function<void()> handler) {
    map_[Key(MsgKind::Command, id, Notify::Clicked)] = [h = std::move(handler)](const Message&) { h(); };
}

void CDialog::onNotify(int id, int code, std::function<void()> handler) {
    map_[Key(MsgKind::Command, id, code)] = [h = std::move(handler)](const Message&) { h(); };
}

void CDialog::onMessage(int number, std::function<void()> handler) {
    // Stored under kAny, so the code of the message plays no part in finding the handler.
    map_[Key(MsgKind::User, number, kAny)] = [h = std::move(handler)](const Message&) { h(); };
}

void CDialog::onHScroll(std::function<void(int, int)> handler) {
    // One handler serves every slider of the dialog and tells them apart by the id it is given.
    map_[Key(MsgKind::HScroll, kAny, kAny)] = [h = std::move(handler)](const Message& m) { h(m.id, m.code); };
}

void CDialog::onSysCommand(std::function<void(int)> handler) {
    map_[Key(MsgKind::SysCommand, kAny, kAny)] = [h = std::move(handler)](const Message& m) { h(m.id); };
}

void CDialog::onKeyDown(std::function<void(int, int, int)> handler) {
    map_[Key(MsgKind::KeyDown, kAny, kAny)] = [h = std::move(handler)](const Message& m) { h(m.id, m.code, m.flags); };
}

// Tries the exact key first, then any code for this id, then any id and code, and runs just the
// first match. A slider message, for one, misses twice and is found under the third key.
void CDialog::dispatch(const Message& m) {
    for (const Key& key : {Key(m.kind, m.id, m.code), Key(m.kind, m.id, kAny), Key(m.kind, kAny, kAny)}) {
        auto it = map_.find(key);
        if (it != map_.end()) {
            auto handler = it->second;  // a copy: the handler may change the map
            handler(m);
            return;
        }
    }
    // Reached only without a handler of its own: one registered for OK or Cancel replaces OnOK or
    // OnCancel and must end the dialog itself.
    if (m.kind == MsgKind::Command && m.code == Notify::Clicked) {
        if (m.id == kIdOk) OnOK();
        if (m.id == kIdCancel) OnCancel();
    } else if (m.kind == MsgKind::SysCommand) {
        DefaultSysCommand(m.id);
    }
}

void CDialog::DefaultSysCommand(int id) {
    // The low four bits of a system command are reserved by the Windows convention and are masked
    // off before comparing.
    if ((id & 0xFFF0) != kScClose) return;
    Message cancel;
    cancel.window = handle_;
    cancel.id = kIdCancel;
    // Closing takes the same way as Cancel, directly and not through the queue, so a handler
    // registered for Cancel also decides what Close does.
    dispatch(cancel);
}

void CDialog::PostCommand(int id) { post(MsgKind::Command, id, Notify::Clicked); }

void CDialog::PostMessage(int number) { post(MsgKind::User, number, 0); }

// Puts the message in the application's queue and returns, so no handler runs inside the Qt signal
// that caused it.
void CDialog::post(MsgKind kind, int id, int code, int flags) {
    CWinApp* app = CWinApp::instance();
    if (app == nullptr || handle_ == 0) return;  // no window: as for a message to a gone window
    Message m;
    m.kind = kind;
    m.window = handle_;
    m.id = id;
    m.code = code;
    m.flags = flags;
    app->postMessage(m);
}

// Null for an unknown id, for static controls and while there is no window.
QWidget* CDialog::GetDlgItem(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

void CDialog::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

bool CDialog::IsDlgItemEnabled(int id) const {
    QWidget* w = GetDlgItem(id);
    return w != nullptr && w->isEnabled();
}

void CDialog::ShowDlgItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

// Needs the window, so it can be called from OnInitDialog on but not before Create. It copies the
// entries into Qt actions: later changes to the menu object show only after another call.
bool CDialog::SetMenu(const CMenu& menu) {
    if (!window_) return false;
    delete menuBar_;
    menuBar_ = new QMenuBar(window_.data());
    for (const CMenu::Item& top : menu.items()) {
        if (top.popup.empty()) {
            addMenuAction(*menuBar_, top, MsgKind::Command);
            continue;
        }
        QMenu* popup = menuBar_->addMenu(QString::fromStdString(top.text));
        // Menus go one level deep; an entry of a popup becomes a plain action even if it has a
        // popup of its own.
        for (const CMenu::Item& item : top.popup) addMenuAction(*popup, item, MsgKind::Command);
    }
    // A child widget added to a window that is already visible stays hidden until shown. layOut
    // then makes room by moving the client area down.
    menuBar_->show();
    layOut();
    return true;
}

// A separator, or an action that queues `kind` (a command or a system command) with its id.
void CDialog::addMenuAction(QWidget& menu, const CMenu::Item& item, MsgKind kind) {
    if (item.separator) {
        // A separator is added in popups only; directly on the menu bar it is left out.
        if (auto* popup = qobject_cast<QMenu*>(&menu)) popup->addSeparator();
        return;
    }
    // The menu owns the action, so replacing the menu bar also removes its actions and their
    // shortcuts.
    auto* action = new QAction(QString::fromStdString(item.text), &menu);
    if (!item.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
    menu.addAction(action);
    QObject::connect(action, &QAction::triggered, &menu,
                     [this, kind, id = item.id] { post(kind, id, kind == MsgKind::Command ? Notify::Clicked : 0); });
}

void CDialog::SetIcon(const QIcon& icon) {
    // Remembered as well, so an icon set before Create is applied when the window is made.
    icon_ = icon;
    if (window_) window_->setWindowIcon(icon_);
}

void CDialog::PopupSystemMenu(QPoint globalPos) {
    if (!window_ || systemMenu_.empty()) return;
    // Built anew each time, so changes to systemMenu_ show at the next opening. popup returns at
    // once, and the menu deletes itself when it closes.
    auto* menu = new QMenu(window_.data());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const CMenu::Item& item : systemMenu_.items()) addMenuAction(*menu, item, MsgKind::SysCommand);
    menu->popup(globalPos);
}

}  // namespace tembrix
