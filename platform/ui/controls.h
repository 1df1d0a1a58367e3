#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

class QSlider;
class QLineEdit;
class QAbstractButton;
class QComboBox;

namespace tembrix {

class CheckListWidget;

// A handle on one control of a dialog, bound to it by id in DoDataExchange. The widget belongs
// to its dialog's window; when the window goes, the handle is unbound and every call on it does
// nothing (and the getters return 0, -1 or ""). Texts are UTF-8. Dialog's thread only.
class CWnd {
public:
    int GetDlgCtrlID() const { return id_; }
    bool IsBound() const { return !widget_.isNull(); }
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show);
    void SetFocus();
    QWidget* widget() const { return widget_.data(); }

protected:
    // Binds to w when `matches` (w is of this control's kind); otherwise logs an error line.
    bool bind(QWidget* w, int id, bool matches, const char* kind);

    QPointer<QWidget> widget_;
    int id_ = 0;
};

// Setting the position by code sends nothing; the user's moves send HScroll messages.
class CSliderCtrl : public CWnd {
public:
    bool attach(QWidget* w, int id);
    void SetRange(int minPos, int maxPos, bool redraw = false);
    void SetPos(int pos);  // clamped to the range
    int GetPos() const;
    int GetRangeMin() const;
    int GetRangeMax() const;

private:
    QSlider* slider() const;
};

// Sends Notify::KillFocus at every loss of focus (to another control, window or program; not
// while a popup menu or the menu bar's keyboard mode only borrows the keyboard).
class CEdit : public CWnd {
public:
    bool attach(QWidget* w, int id);
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;

private:
    QLineEdit* edit() const;
};

// Static text (a label, a notice): set by code only.
class CStatic : public CWnd {
public:
    bool attach(QWidget* w, int id);
    void SetWindowText(const std::string& text);
    // A path or name that may not fit: cut in the middle to the control's width (the ends stay
    // in view), the whole of it shown when the pointer rests on it.
    void SetElidedText(const std::string& text);
    std::string GetWindowText() const;
};

// Push buttons and check boxes; a click sends Notify::Clicked (check boxes toggle first).
class CButton : public CWnd {
public:
    bool attach(QWidget* w, int id);
    int GetCheck() const;  // 1 checked, 0 not
    void SetCheck(int check);
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;

private:
    QAbstractButton* button() const;
};

// Drop-down lists and editable drop-down combo boxes. Selecting by code sends nothing; each
// choice of the user sends Notify::SelChange, also a choice of the entry already selected.
class CComboBox : public CWnd {
public:
    static constexpr int kError = -1;

    bool attach(QWidget* w, int id);
    void InitStorage(int items);             // room for this many entries
    int AddString(const std::string& text);  // appends; returns its index
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;                   // kError when nothing is selected
    int SetCurSel(int index);                // returns index, or kError (and no selection) when out of range
    std::string GetLBText(int index) const;  // "" when out of range

private:
    QComboBox* combo() const;
};

// A list box of strings with a check box each; AddString keeps it sorted case-insensitively (as
// Qt folds case), InsertString puts an item where it is told. Sends Notify::SelChange, DblClk,
// SetFocus, KillFocus and SelCancel (ErrSpace never), and Notify::CheckChange when the user has
// ticked or unticked an item (a mouse click at its release, the space key); a popup menu or the
// menu bar borrowing the keyboard sends nothing, and nothing done by code sends anything.
class CCheckListBox : public CWnd {
public:
    static constexpr int kError = -1;

    bool attach(QWidget* w, int id);
    int AddString(const std::string& text);  // returns the sorted index
    // Puts text at index as it is given, sorted or not (-1 or past the end: last); returns
    // the index it stands at.
    int InsertString(int index, const std::string& text);
    // Adds the names of the regular, not hidden, readable files of `directory` matching the
    // wildcard pattern (case-insensitively, like "*.tux"). Returns the number added.
    int Dir(const std::string& pattern, const std::string& directory = ".");
    void ResetContent();
    int GetCount() const;
    std::string GetText(int index) const;
    int GetCheck(int index) const;  // 1 checked, 0 not (or out of range)
    void SetCheck(int index, int check);
    void SetItemToolTip(int index, const std::string& text);  // shown when the pointer rests on it
    int GetCurSel() const;
    int SetCurSel(int index);
    // The first index from `start` + 1 on (wrapping) whose text equals `text` ignoring case,
    // or kError; start -1 searches from the top.
    int FindStringExact(int start, const std::string& text) const;

private:
    CheckListWidget* list() const;
};

}  // namespace tembrix
