// The standard controls the program's forms use, as components.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win/gdi.h"
#include "ui/form.h"

namespace qv::ui {

// A text label; sizes itself to its text, like the designer's auto-size.
class Label : public WindowedControl {
public:
    enum class Alignment { kLeft, kRight };
    Label(Form& owner, std::wstring name, POINT place, const std::wstring& caption, Alignment alignment = Alignment::kLeft,
          HFONT font = nullptr);
    void SetText(const std::wstring& text) override;
    void Command(WORD code) override;
    NotifyEvent OnClick;

private:
    void FitToText();
    POINT m_place;
    HFONT m_labelFont;
    // A right-aligned label keeps its right edge when its text changes (a
    // translated caption grows to the left).
    Alignment m_alignment;
    int m_right = -1;
};

class CheckBox : public WindowedControl {
public:
    CheckBox(Form& owner, std::wstring name, RECT bounds, const std::wstring& caption = {});
    bool Checked() const;
    void SetChecked(bool checked);
    void Command(WORD code) override;
    NotifyEvent OnClick;
};

class PushButton : public WindowedControl {
public:
    PushButton(Form& owner, std::wstring name, RECT bounds, const std::wstring& caption, bool isDefault = false);
    void Command(WORD code) override;
    NotifyEvent OnClick;
};

// A plain child window filled with one colour (the video window's place).
class ColourPanel : public WindowedControl {
public:
    ColourPanel(Form& owner, std::wstring name, RECT bounds, COLORREF colour);
    void Command(WORD code) override {
        if (code == STN_DBLCLK && OnDoubleClick) OnDoubleClick();
    }
    NotifyEvent OnDoubleClick;

private:
    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// A drop-down list without free typing; each line carries a number of the caller's.
class ComboBox : public WindowedControl {
public:
    ComboBox(Form& owner, std::wstring name, POINT place, int width);
    void Clear();
    int Add(const std::wstring& text, LPARAM data);
    int Count() const;
    // The picked line, or -1.
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::wstring ItemText(int index) const;
    LPARAM ItemData(int index) const;
    void Command(WORD code) override;
    NotifyEvent OnChange;
};

// A list of lines, one of them picked at most.
class ListBox : public WindowedControl {
public:
    ListBox(Form& owner, std::wstring name, RECT bounds);
    void Clear();
    int Add(const std::wstring& text);
    int Count() const;
    // The picked line, or -1.
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::wstring ItemText(int index) const;
    // The line that reads exactly `text`, or -1.
    int IndexOf(const std::wstring& text) const;
    void Command(WORD code) override;
    // The user picked a line.
    NotifyEvent OnClick;
};

// A text box with a border that wraps its text over several lines but holds
// one line only: Enter adds no line break, and pasted breaks become spaces.
class Memo : public WindowedControl {
public:
    Memo(Form& owner, std::wstring name, RECT bounds);
    ~Memo() override;

private:
    static LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
};

class ListView : public WindowedControl {
public:
    ListView(Form& owner, std::wstring name, RECT bounds, DWORD style);
    void AddColumn(const std::wstring& title, int width);
    int ColumnCount() const;
};

// A picture slot painted by the form; shows its bitmap stretched, or an
// empty frame without one.
class Image : public GraphicControl {
public:
    Image(Form& owner, std::wstring name, RECT bounds);
    void Paint(HDC dc) override;
    // Takes ownership of the bitmap.
    void SetBitmap(HBITMAP bitmap);

private:
    win::UniqueBitmap m_bitmap;
};

class Timer : public Component {
public:
    Timer(Form& owner, std::wstring name, UINT interval, bool enabled);
    ~Timer() override;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    UINT Interval() const { return m_interval; }
    void SetInterval(UINT interval);
    NotifyEvent OnTimer;

private:
    void Restart();
    UINT_PTR m_id = 0;
    UINT m_interval;
    bool m_enabled;
};

}  // namespace qv::ui
