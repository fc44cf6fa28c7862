// The base filter and the base pin. The base answers IBaseFilter and IPin
// with their bookkeeping (state, clock, graph, name, connection, media type
// enumeration); a concrete filter supplies its pins, and a concrete pin its
// media types and what happens on activation.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

#include "filter/base/com_object.h"
#include "filter/base/media_type.h"
#include "platform/win/com_ptr.h"

namespace qv::ds {

class TBasePin;

class TBaseFilter : public TUnknown, public IBaseFilter, public IAMovieSetup {
public:
    TBaseFilter(const wchar_t* objectName, IUnknown* outer, TCriticalSection& stateLock, REFCLSID classId);
    ~TBaseFilter() override;

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;
    // IAMovieSetup: registers or removes the filter by its template; S_FALSE
    // for a filter that has none.
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // How the module registers this filter, or null.
    virtual const TFilterTemplate* SetupTemplate() const { return nullptr; }

    // The pins, which live as long as the filter.
    virtual int GetPinCount() = 0;
    virtual TBasePin* GetPin(int index) = 0;

    // Sends an event to the graph's event sink; nothing without a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    TCriticalSection& StateLock() { return m_stateLock; }
    FILTER_STATE State() const { return m_state; }
    REFERENCE_TIME StartTime() const { return m_start; }
    // The graph the filter was added to (held without a reference, as the
    // graph holds the filter), or null.
    IFilterGraph* Graph() const { return m_graph; }
    win::ComPtr<IReferenceClock> Clock();
    IBaseFilter* AsBaseFilter() { return static_cast<IBaseFilter*>(this); }

protected:
    TCriticalSection& m_stateLock;
    FILTER_STATE m_state = State_Stopped;
    REFERENCE_TIME m_start = 0;
    win::ComPtr<IReferenceClock> m_clock;

private:
    CLSID m_classId;
    IFilterGraph* m_graph = nullptr;
    std::wstring m_name;
};

class TBasePin : public IPin, public IQualityControl {
public:
    TBasePin(TBaseFilter& filter, TCriticalSection& lock, const wchar_t* pinName, PIN_DIRECTION direction);
    virtual ~TBasePin();
    TBasePin(const TBasePin&) = delete;
    TBasePin& operator=(const TBasePin&) = delete;

    // A pin is a face of its filter: it counts references on the filter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return m_filter.Owner()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_filter.Owner()->Release(); }

    // IPin (Connect and ReceiveConnection are the direction's own)
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // Hooks of a concrete pin.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) = 0;
    // Position 0 upwards; VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mediaType);
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mediaType);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual void BreakConnect() {}
    // The filter leaves or enters the stopped state; only connected pins are told.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT RunAt(REFERENCE_TIME) { return S_OK; }
    // The filter pauses from running: stream time stands still.
    virtual HRESULT PauseFromRun() { return S_OK; }

    bool IsConnected() const { return static_cast<bool>(m_connected); }
    const std::wstring& Name() const { return m_name; }
    TBaseFilter& Filter() { return m_filter; }
    const AM_MEDIA_TYPE& CurrentMediaType() const { return m_mediaType.Get(); }
    IPin* AsPin() { return static_cast<IPin*>(this); }

protected:
    TBaseFilter& m_filter;
    TCriticalSection& m_lock;
    std::wstring m_name;
    PIN_DIRECTION m_direction;
    win::ComPtr<IPin> m_connected;
    TMediaType m_mediaType;
    REFERENCE_TIME m_segmentStart = 0;
    REFERENCE_TIME m_segmentStop = 0;
    double m_segmentRate = 1.0;
    // Where quality messages go instead of upstream; not referenced (by contract).
    IQualityControl* m_qualitySink = nullptr;
};

// Makes a new pin enumerator over `filter`'s pins, or null.
IEnumPins* NewPinEnumerator(TBaseFilter& filter);

}  // namespace qv::ds
