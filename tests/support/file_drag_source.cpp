// A second program a user drags files from, as from a file manager: a small
// window that starts an OLE drag of its files (CF_HDROP) when the left button
// goes down on it, and reports how the drag ended.
//   file_drag_source TITLE PATH...
// The window is titled TITLE and covers 100 x 100 pixels at 0,0 of the
// screen; the event named TITLE is set when the drag starts. Exit code:
// 0 when a drop target took the files, 1 when the button was released where
// no drop target took them, 2 on a usage error, 3 when the drag was
// cancelled or the window closed without one.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Files as a CF_HDROP block: DROPFILES, then the wide paths, each ended by
// a zero, and one zero more.
HGLOBAL MakeDrop(const std::vector<std::wstring>& files) {
    size_t chars = 1;
    for (const std::wstring& file : files) chars += file.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!memory) return nullptr;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
    for (const std::wstring& file : files) {
        std::memcpy(text, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
        text += file.size() + 1;
    }
    *text = L'\0';
    GlobalUnlock(memory);
    return memory;
}

// IUnknown of a heap object with one interface `I` (identified by `iid`),
// deleted with its last reference.
template <typename I, const IID& iid>
class Counted : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
        if (asked == IID_IUnknown || asked == iid) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = InterlockedDecrement(&m_references);
        if (!left) delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;

private:
    LONG m_references = 1;
};

class FormatList final : public Counted<IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    explicit FormatList(ULONG at = 0) : m_at(at) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override {
        ULONG given = 0;
        if (count > 0 && m_at == 0) {
            formats[0] = FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            m_at = 1;
            given = 1;
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        m_at += count;
        return m_at <= 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_at = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override {
        *copy = new FormatList(m_at);
        return S_OK;
    }

private:
    ULONG m_at;
};

class FileData final : public Counted<IDataObject, IID_IDataObject> {
public:
    explicit FileData(std::vector<std::wstring> files) : m_files(std::move(files)) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = MakeDrop(m_files);
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        *formats = new FormatList();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::wstring> m_files;
};

// Drops on the release of the left button, cancels on Escape.
class ButtonSource final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

std::vector<std::wstring> g_files;
HANDLE g_started = nullptr;
int g_result = 3;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        auto* data = new FileData(g_files);
        ButtonSource source;
        DWORD effect = DROPEFFECT_NONE;
        SetEvent(g_started);
        const HRESULT hr = DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
        data->Release();
        g_result = hr != DRAGDROP_S_DROP ? 3 : effect != DROPEFFECT_NONE ? 0 : 1;
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    for (int i = 2; i < argc; ++i) g_files.push_back(argv[i]);
    if (FAILED(OleInitialize(nullptr))) return 2;
    g_started = CreateEventW(nullptr, TRUE, FALSE, argv[1]);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"QvFileDragSource";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass.lpszClassName, argv[1],
                                  WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, windowClass.hInstance,
                                  nullptr);
    if (!window) return 2;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    OleUninitialize();
    return g_result;
}
