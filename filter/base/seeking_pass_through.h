// IMediaSeeking of a renderer: the graph asks its renderers for duration and
// position, and a renderer answers with what the filter upstream of its
// input pin says.
#pragma once

#include "filter/base/filter.h"

namespace qv::ds {

// Adds IMediaSeeking to another COM object without being an independent object itself. Its three
// IUnknown methods go to the owner, so a client that holds this interface keeps the owner alive,
// and the seeking methods go to whatever the input pin is connected to. It has no reference count
// and never deletes itself, so whoever creates it must keep it in existence as long as the owner
// can be reached.
class TSeekingPassThru final : public IMediaSeeking {
public:
    // Neither argument is counted or copied, so both must outlive this object.
    TSeekingPassThru(IUnknown* owner, TBasePin& inputPin) : m_owner(owner), m_inputPin(inputPin) {}
    // A copy would pass references on to an owner that knows nothing of it.
    TSeekingPassThru(const TSeekingPassThru&) = delete;
    TSeekingPassThru& operator=(const TSeekingPassThru&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // The owner alone decides which interfaces are reachable from here, which keeps to COM's
        // rule that one object shows the same IUnknown through all its interfaces.
        return m_owner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

private:
    // The upstream pin's IMediaSeeking, or null when unconnected or it has none.
    win::ComPtr<IMediaSeeking> Upstream();

    // Held without AddRef: a counted reference would keep an owner that contains this object from
    // ever reaching zero.
    IUnknown* m_owner;
    TBasePin& m_inputPin;
};

}  // namespace qv::ds
