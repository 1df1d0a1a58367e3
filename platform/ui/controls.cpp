/*
 * Wraps Qt widgets in small handles with the calls of classic Windows controls. Each attach checks
 * the widget's kind and passes the verdict to CWnd::bind, which stores the widget or leaves the
 * handle unbound; the typed accessors can then use static_cast without another check. The stored
 * QPointer turns null when Qt deletes the widget, so the methods test widget_ before they touch
 * it. Changes to the check list are made under a CheckListWidget::ByCode guard, which sets them
 * apart from the user's own actions.
 */
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>

#include "log/debug_log.h"
#include "platform/ui/widgets.h"

namespace tembrix {
namespace {

// The length is passed along, so a text with a zero byte inside is not cut there.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Drops the old widget first, so a failed bind leaves the handle unbound and not on its former
// control. The id is kept even then, and GetDlgCtrlID still answers with it.
bool CWnd::bind(QWidget* w, int id, bool matches, const char* kind) {
    widget_ = nullptr;
    id_ = id;
    if (w == nullptr || !matches) {
        logPrintf("ERROR: control %d is %s; not bound as %s.\n", id, w == nullptr ? "missing" : "of another kind",
                  kind);
        return false;
    }
    widget_ = w;
    return true;
}

void CWnd::EnableWindow(bool enable) {
    if (widget_) widget_->setEnabled(enable);
}

// Qt also reports a control as disabled when a parent of it is, so this can be false without an
// EnableWindow(false) on the control itself.
bool CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }

void CWnd::ShowWindow(bool show) {
    if (widget_) widget_->setVisible(show);
}

void CWnd::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

// --- slider

bool CSliderCtrl::attach(QWidget* w, int id) { return bind(w, id, qobject_cast<QSlider*>(w) != nullptr, "slider"); }

// The cast relies on attach having let only a QSlider through; callers test widget_ first. The
// accessors of the other controls work the same way.
QSlider* CSliderCtrl::slider() const { return static_cast<QSlider*>(widget_.data()); }

void CSliderCtrl::SetRange(int minPos, int maxPos, bool redraw) {
    if (!widget_) return;
    slider()->setRange(minPos, maxPos);
    // A page is a fifth of the range but at least 1: 0 to 127 gives 25, while 0 to 3 would give 0
    // and leave the page keys without effect.
    slider()->setPageStep(std::max(1, (maxPos - minPos) / 5));
    if (redraw) slider()->update();
}

void CSliderCtrl::SetPos(int pos) {
    if (widget_) slider()->setValue(pos);
}

// Unbound, this gives 0, which is also a possible position; IsBound tells the two apart.
int CSliderCtrl::GetPos() const { return widget_ ? slider()->value() : 0; }
int CSliderCtrl::GetRangeMin() const { return widget_ ? slider()->minimum() : 0; }
int CSliderCtrl::GetRangeMax() const { return widget_ ? slider()->maximum() : 0; }

// --- edit

bool CEdit::attach(QWidget* w, int id) { return bind(w, id, qobject_cast<QLineEdit*>(w) != nullptr, "edit"); }

QLineEdit* CEdit::edit() const { return static_cast<QLineEdit*>(widget_.data()); }

void CEdit::SetWindowText(const std::string& text) {
    if (!widget_) return;
    edit()->setText(fromUtf8(text));
    // setText leaves the cursor at the end, which would scroll a long text so that its start is
    // out of view.
    edit()->setCursorPosition(0);
}

std::string CEdit::GetWindowText() const { return widget_ ? edit()->text().toStdString() : std::string(); }

// --- static text

bool CStatic::attach(QWidget* w, int id) { return bind(w, id, qobject_cast<QLabel*>(w) != nullptr, "static text"); }

void CStatic::SetWindowText(const std::string& text) {
    if (widget_) static_cast<QLabel*>(widget_.data())->setText(fromUtf8(text));
}

// The cut is made for the label's width at this moment and is not redone when the label is
// resized; call it again then. GetWindowText afterwards returns the shortened text, and the tool
// tip holds the whole.
void CStatic::SetElidedText(const std::string& text) {
    if (!widget_) return;
    auto* label = static_cast<QLabel*>(widget_.data());
    const QString whole = fromUtf8(text);
    label->setText(label->fontMetrics().elidedText(whole, Qt::ElideMiddle, label->width()));
    label->setToolTip(whole);
}

std::string CStatic::GetWindowText() const {
    return widget_ ? static_cast<QLabel*>(widget_.data())->text().toStdString() : std::string();
}

// --- button

bool CButton::attach(QWidget* w, int id) { return bind(w, id, qobject_cast<QAbstractButton*>(w) != nullptr, "button"); }

QAbstractButton* CButton::button() const { return static_cast<QAbstractButton*>(widget_.data()); }

int CButton::GetCheck() const { return widget_ && button()->isChecked() ? 1 : 0; }

void CButton::SetCheck(int check) {
    // Push buttons that cannot be checked are left alone. setChecked does not emit clicked, the
    // signal the dialog listens to, so no notification follows.
    if (widget_ && button()->isCheckable()) button()->setChecked(check != 0);
}

void CButton::SetWindowText(const std::string& text) {
    if (widget_) button()->setText(fromUtf8(text));
}

std::string CButton::GetWindowText() const { return widget_ ? button()->text().toStdString() : std::string(); }

// --- combo box

bool CComboBox::attach(QWidget* w, int id) { return bind(w, id, qobject_cast<QComboBox*>(w) != nullptr, "combo box"); }

QComboBox* CComboBox::combo() const { return static_cast<QComboBox*>(widget_.data()); }

// Qt's list model grows as entries come; there is nothing to reserve.
void CComboBox::InitStorage(int) {}

int CComboBox::AddString(const std::string& text) {
    if (!widget_) return kError;
    // Noted before the insertion, so that a selection Qt makes by itself can be told from one that
    // was already there.
    const int selected = combo()->currentIndex();
    combo()->addItem(fromUtf8(text));
    // Qt selects the first entry added; a list box selects nothing until told to.
    if (selected < 0 && combo()->currentIndex() >= 0) combo()->setCurrentIndex(-1);
    // The opened list shows every name whole, however narrow the box.
    QAbstractItemView* view = combo()->view();
    // Room for the text, four average characters of margin and a scroll bar: 180 + 4 * 7 + 14 =
    // 222 pixels for a 180 pixel name. The width only grows as names are added; ResetContent takes
    // it back to 0.
    const int wanted = view->fontMetrics().horizontalAdvance(fromUtf8(text)) +
                       4 * view->fontMetrics().averageCharWidth() + view->verticalScrollBar()->sizeHint().width();
    if (wanted > view->minimumWidth()) view->setMinimumWidth(wanted);
    return combo()->count() - 1;
}

void CComboBox::ResetContent() {
    if (!widget_) return;
    combo()->clear();
    combo()->view()->setMinimumWidth(0);
}

int CComboBox::GetCount() const { return widget_ ? combo()->count() : 0; }

int CComboBox::GetCurSel() const { return widget_ ? combo()->currentIndex() : kError; }

// An index out of range clears the selection before it reports kError, so SetCurSel(-1) is the way
// to select nothing.
int CComboBox::SetCurSel(int index) {
    if (!widget_) return kError;
    if (index < 0 || index >= combo()->count()) {
        combo()->setCurrentIndex(-1);
        return kError;
    }
    combo()->setCurrentIndex(index);
    return index;
}

std::string CComboBox::GetLBText(int index) const {
    if (!widget_ || index < 0 || index >= combo()->count()) return std::string();
    return combo()->itemText(index).toStdString();
}

// --- check list box

bool CCheckListBox::attach(QWidget* w, int id) {
    return bind(w, id, dynamic_cast<CheckListWidget*>(w) != nullptr, "check list box");
}

CheckListWidget* CCheckListBox::list() const { return static_cast<CheckListWidget*>(widget_.data()); }

// Finds the first entry that sorts after the text and inserts before it; with none, the text goes
// last. Equal texts land after those already there: "Beta" added to "Alpha", "beta", "Gamma" gets
// index 2. The list is in full order only while InsertString has not put an entry out of place.
int CCheckListBox::AddString(const std::string& text) {
    if (!widget_) return kError;
    const QString s = fromUtf8(text);
    int at = list()->count();
    for (int i = 0; i < list()->count(); ++i) {
        if (QString::compare(s, list()->item(i)->text(), Qt::CaseInsensitive) < 0) {
            at = i;
            break;
        }
    }
    return InsertString(at, text);
}

int CCheckListBox::InsertString(int index, const std::string& text) {
    if (!widget_) return kError;
    // Lives to the end of the function, so it has to be created before the first change to the
    // list.
    CheckListWidget::ByCode byCode(*list());
    const int at = index < 0 || index > list()->count() ? list()->count() : index;
    auto* item = new QListWidgetItem(fromUtf8(text));
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Qt draws a check box only for an item that has a check state, so a new item needs one even
    // when unticked. Setting it before the insertion keeps it from counting as a change in the
    // list.
    item->setCheckState(Qt::Unchecked);
    list()->insertItem(at, item);
    return at;
}

int CCheckListBox::Dir(const std::string& pattern, const std::string& directory) {
    if (!widget_) return 0;
    // Without QDir::Hidden hidden files stay out; without QDir::CaseSensitive the pattern
    // matches regardless of case.
    const QStringList names =
        QDir(fromUtf8(directory)).entryList(QStringList{fromUtf8(pattern)}, QDir::Files | QDir::Readable, QDir::Name);
    // Goes through AddString, so the names are merged into the entries already present in the
    // list's own order. Nothing is removed first: calling Dir twice lists the files twice.
    for (const QString& name : names) AddString(name.toStdString());
    return static_cast<int>(names.size());
}

void CCheckListBox::ResetContent() {
    if (!widget_) return;
    CheckListWidget::ByCode byCode(*list());
    list()->clear();
}

int CCheckListBox::GetCount() const { return widget_ ? list()->count() : 0; }

std::string CCheckListBox::GetText(int index) const {
    if (!widget_ || index < 0 || index >= list()->count()) return std::string();
    return list()->item(index)->text().toStdString();
}

int CCheckListBox::GetCheck(int index) const {
    if (!widget_ || index < 0 || index >= list()->count()) return 0;
    return list()->item(index)->checkState() == Qt::Checked ? 1 : 0;
}

void CCheckListBox::SetCheck(int index, int check) {
    if (!widget_ || index < 0 || index >= list()->count()) return;
    CheckListWidget::ByCode byCode(*list());
    list()->item(index)->setCheckState(check != 0 ? Qt::Checked : Qt::Unchecked);
}

void CCheckListBox::SetItemToolTip(int index, const std::string& text) {
    if (!widget_ || index < 0 || index >= list()->count()) return;
    CheckListWidget::ByCode byCode(*list());
    list()->item(index)->setToolTip(fromUtf8(text));
}

int CCheckListBox::GetCurSel() const {
    if (!widget_) return kError;
    // Asks for the selection and not the current row, because Qt keeps a current row after
    // SetCurSel(-1) has cleared the selection.
    const QList<QListWidgetItem*> selected = list()->selectedItems();
    return selected.isEmpty() ? kError : list()->row(selected.front());
}

int CCheckListBox::SetCurSel(int index) {
    if (!widget_) return kError;
    CheckListWidget::ByCode byCode(*list());
    if (index < 0 || index >= list()->count()) {
        list()->clearSelection();
        return kError;
    }
    list()->setCurrentRow(index);
    return index;
}

int CCheckListBox::FindStringExact(int start, const std::string& text) const {
    if (!widget_) return kError;
    const int n = list()->count();
    const QString s = fromUtf8(text);
    // The entry at start is looked at last. With 5 entries and start 3 the order is 4, 0, 1, 2, 3;
    // start 4 gives 5, which the remainder below turns into 0. An empty list skips the loop, so
    // there is no division by zero.
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (QString::compare(s, list()->item(i)->text(), Qt::CaseInsensitive) == 0) return i;
    }
    return kError;
}

}  // namespace tembrix
