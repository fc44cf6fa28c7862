/*
 * Supplies the shared behaviour of a DirectShow filter and its pins. Stop, Pause and Run work
 * under m_stateLock and tell the connected pins about a transition before m_state changes, so a
 * pin hook still sees the old state. A pin has no reference count of its own: AddRef and Release
 * go to the filter's owner, so a held pin or enumerator keeps the whole filter alive. Enumerators
 * store just a position and ask the filter or pin again on each call. Derived classes supply the
 * pins, the accepted media types and the work done on activation.
 */
#include "filter/base/filter.h"

#include <objbase.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

#include "filter/base/registration.h"

namespace qv::ds {

namespace {

// Copies `text` into `target` of `capacity` characters, always terminated.
void CopyName(WCHAR* target, size_t capacity, const std::wstring& text) {
    // One place is kept for the terminator. With a capacity of 128, a text of 127 characters is
    // copied whole and ends at index 127; one of 128 or more is cut to 127. The capacity must be
    // at least 1, or the subtraction wraps.
    const size_t length = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(target, text.data(), length * sizeof(WCHAR));
    target[length] = 0;
}

// Walks the pins by index. The pin count is read afresh in each call, while m_position says which
// pin comes next.
class TEnumPins final : public TUnknown, public IEnumPins {
public:
    TEnumPins(TBaseFilter& filter, ULONG position) : TUnknown(nullptr), m_filter(filter), m_position(position) {
        // Only a C++ reference to the filter is stored, so a COM reference on its owner keeps it
        // alive until the destructor gives it back. Without it a caller could release the filter
        // and then call Next on a destroyed object.
        m_filter.Owner()->AddRef();
    }
    ~TEnumPins() override { m_filter.Owner()->Release(); }

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), object);
        return TUnknown::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
        // The fetched count may be left out only when at most one pin is asked for, since S_OK or
        // S_FALSE then already tells how many were delivered.
        if (!pins || (count > 1 && !fetched)) return E_POINTER;
        ULONG done = 0;
        const ULONG total = static_cast<ULONG>(m_filter.GetPinCount());
        while (done < count && m_position < total) {
            IPin* pin = m_filter.GetPin(static_cast<int>(m_position++))->AsPin();
            // Each pin handed out carries a reference that the caller must release.
            pin->AddRef();
            pins[done++] = pin;
        }
        if (fetched) *fetched = done;
        // A short batch is a success, not an error. With 3 pins, position 2 and a count of 2, one
        // pin is stored, fetched becomes 1 and the result is S_FALSE.
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const ULONG total = static_cast<ULONG>(m_filter.GetPinCount());
        // Comparing with the remainder avoids the overflow that m_position + count could have.
        // With 3 pins and position 1, Skip(2) lands on 3 and returns S_OK, while Skip(3) also
        // stops at 3 but returns S_FALSE.
        if (count > total - m_position) {
            m_position = total;
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override {
        if (!clone) return E_POINTER;
        // The copy starts at the current position and then moves independently. It takes its own
        // reference on the filter's owner, so it may outlive this enumerator.
        auto* copy = new (std::nothrow) TEnumPins(m_filter, m_position);
        *clone = copy;
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        return S_OK;
    }

private:
    TBaseFilter& m_filter;
    ULONG m_position;
};

// Walks the media types a pin offers. There is no count to compare with: the end is found when the
// pin's GetMediaType returns something other than S_OK.
class TEnumMediaTypes final : public TUnknown, public IEnumMediaTypes {
public:
    TEnumMediaTypes(TBasePin& pin, ULONG position) : TUnknown(nullptr), m_pin(pin), m_position(position) {
        // This reference passes through the pin to its filter, which keeps m_pin valid for the
        // life of the enumerator.
        m_pin.AddRef();
    }
    ~TEnumMediaTypes() override { m_pin.Release(); }

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
        return TUnknown::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        if (!types || (count > 1 && !fetched)) return E_POINTER;
        ULONG done = 0;
        while (done < count) {
            // Both the structure and any format block come from the COM task allocator, because
            // the caller frees them. The structure is zeroed before the pin fills it, so it can be
            // deleted even if the pin wrote nothing.
            auto* mediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            if (!mediaType) break;
            *mediaType = AM_MEDIA_TYPE{};
            // VFW_S_NO_MORE_ITEMS is a success code, so a FAILED test would miss the end of the
            // list. Real errors end the batch in the same way, and the types already stored still
            // go to the caller.
            if (m_pin.GetMediaType(static_cast<int>(m_position), mediaType) != S_OK) {
                DeleteMediaType(mediaType);
                break;
            }
            // The position moves only after a type was delivered, so a failed attempt is repeated
            // by the next call.
            ++m_position;
            types[done++] = mediaType;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Types are made on demand, so skipping asks for each one in turn.
        for (ULONG i = 0; i < count; ++i) {
            AM_MEDIA_TYPE probe{};
            const HRESULT hr = m_pin.GetMediaType(static_cast<int>(m_position), &probe);
            // Frees only what the probe points to, as the structure itself is on the stack. This
            // has to happen before the result is tested, so that a partly filled type is released
            // too.
            FreeMediaType(probe);
            if (hr != S_OK) return S_FALSE;
            ++m_position;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override {
        if (!clone) return E_POINTER;
        auto* copy = new (std::nothrow) TEnumMediaTypes(m_pin, m_position);
        *clone = copy;
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        return S_OK;
    }

private:
    TBasePin& m_pin;
    ULONG m_position;
};

}  // namespace

IEnumPins* NewPinEnumerator(TBaseFilter& filter) {
    // The enumerator is returned with one reference already taken for the caller; null means the
    // allocation failed.
    auto* enumerator = new (std::nothrow) TEnumPins(filter, 0);
    if (enumerator) enumerator->AddRef();
    return enumerator;
}

// ---------------------------------------------------------------------------

TBaseFilter::TBaseFilter(const wchar_t* objectName, IUnknown* outer, TCriticalSection& stateLock, REFCLSID classId)
    : TUnknown(outer), m_stateLock(stateLock), m_classId(classId) {
    (void)objectName;  // object names only ever served debugging output
}

TBaseFilter::~TBaseFilter() = default;

// Hands out the interface pointers of the filter. Anything not listed, IUnknown included, is left
// to TUnknown, and a derived filter with more interfaces should test its own first and then call
// this.
HRESULT STDMETHODCALLTYPE TBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), object);
    if (iid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), object);
    if (iid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), object);
    if (iid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), object);
    return TUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE TBaseFilter::Register() {
    const TFilterTemplate* setup = SetupTemplate();
    // The single template is passed as a range of one element; the flag selects registration here
    // and removal in Unregister.
    return setup ? RegisterAllTemplates({setup, 1}, true) : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::Unregister() {
    const TFilterTemplate* setup = SetupTemplate();
    return setup ? RegisterAllTemplates({setup, 1}, false) : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = m_classId;
    return S_OK;
}

// Stopping cannot be refused: every connected pin is told even after one has failed, and the state
// becomes stopped regardless. The first failure is what the caller gets, so pins returning S_OK,
// E_FAIL and E_OUTOFMEMORY give E_FAIL.
HRESULT STDMETHODCALLTYPE TBaseFilter::Stop() {
    TAutoLock lock(m_stateLock);
    HRESULT result = S_OK;
    if (m_state != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            TBasePin* pin = GetPin(i);
            if (!pin->IsConnected()) continue;
            const HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    m_state = State_Stopped;
    return result;
}

// Reached from both sides: out of the stopped state the pins are activated, out of running they
// are told to hold. A call while already paused does nothing to them. A failing pin ends the loop
// before m_state changes.
HRESULT STDMETHODCALLTYPE TBaseFilter::Pause() {
    TAutoLock lock(m_stateLock);
    if (m_state == State_Stopped || m_state == State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            TBasePin* pin = GetPin(i);
            if (!pin->IsConnected()) continue;
            const HRESULT hr = m_state == State_Stopped ? pin->Active() : pin->PauseFromRun();
            if (FAILED(hr)) return hr;
        }
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::Run(REFERENCE_TIME start) {
    TAutoLock lock(m_stateLock);
    // Stored before any pin is told, so Active and RunAt can already read the new value through
    // StartTime.
    m_start = start;
    if (m_state == State_Stopped) {
        // Running is never entered directly from stopped: Pause activates the pins first. It takes
        // m_stateLock again on the same thread, so that lock must be recursive.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    // A call while already running only replaces the start time; the pins are not told again.
    if (m_state != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            TBasePin* pin = GetPin(i);
            if (!pin->IsConnected()) continue;
            const HRESULT hr = pin->RunAt(start);
            if (FAILED(hr)) return hr;
        }
    }
    m_state = State_Running;
    return S_OK;
}

// The timeout is ignored because there is no pending state to wait for: transitions hold the same
// lock until they are complete.
HRESULT STDMETHODCALLTYPE TBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    TAutoLock lock(m_stateLock);
    *state = m_state;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::SetSyncSource(IReferenceClock* clock) {
    TAutoLock lock(m_stateLock);
    m_clock.Assign(clock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    // The temporary copy takes the reference that Detach then passes to the caller. Without a
    // clock the result is null and still S_OK.
    TAutoLock lock(m_stateLock);
    *clock = win::ComPtr<IReferenceClock>(m_clock).Detach();
    return S_OK;
}

// Returns a counted copy, so the clock stays usable after the lock is released even if
// SetSyncSource replaces it meanwhile.
win::ComPtr<IReferenceClock> TBaseFilter::Clock() {
    TAutoLock lock(m_stateLock);
    return m_clock;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    *pins = NewPinEnumerator(*this);
    return *pins ? S_OK : E_OUTOFMEMORY;
}

// Matches the exact, case-sensitive name that the pin's QueryId gives out, so an id saved from
// there finds the same pin again.
HRESULT STDMETHODCALLTYPE TBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        TBasePin* candidate = GetPin(i);
        if (candidate->Name() == id) {
            *pin = candidate->AsPin();
            (*pin)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    TAutoLock lock(m_stateLock);
    CopyName(info->achName, std::size(info->achName), m_name);
    info->pGraph = m_graph;
    // The caller owns this reference and must release pGraph, although the filter itself holds
    // none.
    if (m_graph) m_graph->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    TAutoLock lock(m_stateLock);
    // Copying the name can throw, and an exception must not cross a COM call. As the name is set
    // first, a failure leaves m_graph as it was. A null graph means the filter is leaving its
    // graph.
    try {
        m_name = name ? name : L"";
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    m_graph = graph;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBaseFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
    if (!vendorInfo) return E_POINTER;
    *vendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    IFilterGraph* graph = m_graph;
    if (!graph) return E_NOTIMPL;
    // The sink is the graph itself: no reference is kept beyond the call,
    // or the graph and the filter would keep each other alive.
    win::ComPtr<IMediaEventSink> sink;
    if (FAILED(graph->QueryInterface(IID_IMediaEventSink, sink.PutVoid())) || !sink) return E_NOTIMPL;
    return sink->Notify(code, param1, param2);
}

// ---------------------------------------------------------------------------

TBasePin::TBasePin(TBaseFilter& filter, TCriticalSection& lock, const wchar_t* pinName, PIN_DIRECTION direction)
    : m_filter(filter), m_lock(lock), m_name(pinName ? pinName : L""), m_direction(direction) {}

TBasePin::~TBasePin() = default;

// IUnknown is answered through IPin because the class inherits it twice, and COM identity needs
// the same pointer every time. The pin answers for itself and does not forward to the filter.
HRESULT STDMETHODCALLTYPE TBasePin::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *object = static_cast<IPin*>(this);
    } else if (iid == IID_IQualityControl) {
        *object = static_cast<IQualityControl*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::Disconnect() {
    TAutoLock lock(m_lock);
    if (m_filter.State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!m_connected) return S_FALSE;
    // BreakConnect runs while m_connected is still set, so an override can still reach the other
    // pin.
    BreakConnect();
    m_connected.Reset();
    // The type stays readable through CurrentMediaType until the next connection.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    TAutoLock lock(m_lock);
    *pin = win::ComPtr<IPin>(m_connected).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE TBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    TAutoLock lock(m_lock);
    *mediaType = AM_MEDIA_TYPE{};
    if (!m_connected) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(*mediaType, m_mediaType.Get()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE TBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = m_filter.AsBaseFilter();
    // The caller must release pFilter.
    info->pFilter->AddRef();
    info->dir = m_direction;
    CopyName(info->achName, std::size(info->achName), m_name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    // Room for the terminator is included: a name of 3 characters takes 4 * 2 = 8 bytes. The
    // caller frees the string with CoTaskMemFree.
    const size_t bytes = (m_name.size() + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, m_name.c_str(), bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::QueryAccept(const AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    // The layout is checked first, so CheckMediaType does not see a type that failed that test.
    // Any refusal, errors included, is reported as S_FALSE.
    if (!IsReadableMediaType(*mediaType)) return S_FALSE;
    return CheckMediaType(mediaType) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    auto* enumerator = new (std::nothrow) TEnumMediaTypes(*this, 0);
    *types = enumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    enumerator->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_segmentStart = start;
    m_segmentStop = stop;
    m_segmentRate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TBasePin::SetSink(IQualityControl* sink) {
    TAutoLock lock(m_lock);
    // Kept without a reference, so the sink must stay alive until it is replaced or cleared with
    // null.
    m_qualitySink = sink;
    return S_OK;
}

// By default a pin proposes no types: its enumerator gives S_FALSE and a count of 0 on the first
// Next.
HRESULT TBasePin::GetMediaType(int, AM_MEDIA_TYPE*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT TBasePin::SetMediaType(const AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    // The connection code calls this after CheckMediaType, so an override can rely on the type
    // having been accepted, but should still call this version to keep CurrentMediaType up to
    // date.
    return m_mediaType.Set(*mediaType) ? S_OK : E_OUTOFMEMORY;
}

HRESULT TBasePin::CompleteConnect(IPin*) { return S_OK; }

}  // namespace qv::ds
