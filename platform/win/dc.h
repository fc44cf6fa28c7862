// Owners for device contexts and for what is selected into one.
#pragma once

#include <windows.h>

#include <utility>

namespace qv::win {

// A memory device context made by CreateCompatibleDC.
class UniqueMemoryDc {
public:
    UniqueMemoryDc() = default;
    explicit UniqueMemoryDc(HDC compatibleWith) : m_dc(CreateCompatibleDC(compatibleWith)) {}
    ~UniqueMemoryDc() {
        if (m_dc) DeleteDC(m_dc);
    }
    UniqueMemoryDc(const UniqueMemoryDc&) = delete;
    UniqueMemoryDc& operator=(const UniqueMemoryDc&) = delete;
    UniqueMemoryDc(UniqueMemoryDc&& other) noexcept : m_dc(std::exchange(other.m_dc, nullptr)) {}

    HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc = nullptr;
};

// A device context of a window, released to it: its client area (GetDC),
// or the whole window with its frame, origin at the outer top-left
// (GetWindowDC).
class WindowDc {
public:
    enum class Area { kClient, kWholeWindow };
    explicit WindowDc(HWND window, Area area = Area::kClient)
        : m_window(window), m_dc(area == Area::kWholeWindow ? GetWindowDC(window) : GetDC(window)) {}
    ~WindowDc() {
        if (m_dc) ReleaseDC(m_window, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// BeginPaint/EndPaint.
class PaintScope {
public:
    explicit PaintScope(HWND window) : m_window(window) { m_dc = BeginPaint(window, &m_paint); }
    ~PaintScope() { EndPaint(m_window, &m_paint); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Get() const { return m_dc; }
    const RECT& Area() const { return m_paint.rcPaint; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc = nullptr;
};

// Selects a GDI object into a DC and puts the previous one back.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectScope() {
        if (m_old) SelectObject(m_dc, m_old);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// SaveDC/RestoreDC around a change of origin or clipping.
class SavedDcState {
public:
    explicit SavedDcState(HDC dc) : m_dc(dc), m_state(SaveDC(dc)) {}
    ~SavedDcState() {
        if (m_state) RestoreDC(m_dc, m_state);
    }
    SavedDcState(const SavedDcState&) = delete;
    SavedDcState& operator=(const SavedDcState&) = delete;

private:
    HDC m_dc;
    int m_state;
};

}  // namespace qv::win
