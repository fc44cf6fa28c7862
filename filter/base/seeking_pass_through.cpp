/*
 * Answers each IMediaSeeking call by passing it to the pin connected upstream. No position,
 * format, rate or interface pointer is kept here: Upstream looks up the connection on every call,
 * so a reconnected input pin takes effect with the next one. Results and output values come back
 * exactly as the upstream pin gave them.
 */
#include "filter/base/seeking_pass_through.h"

#include <vfwmsgs.h>

namespace qv::ds {

win::ComPtr<IMediaSeeking> TSeekingPassThru::Upstream() {
    win::ComPtr<IPin> connected;
    if (FAILED(m_inputPin.ConnectedTo(connected.Put())) || !connected) return {};
    // Seeking is asked of the connected pin, not of its filter. The returned pointer holds its own
    // reference, so the interface stays valid after `connected` is released.
    return connected.As<IMediaSeeking>(IID_IMediaSeeking);
}

// Expands to a whole method body, with a local variable and two returns, so it must stand alone in
// a method. The caller's semicolon ends the last return. Without an upstream interface, E_NOTIMPL
// means a connected pin that cannot seek, and VFW_E_NOT_CONNECTED means no connection. The local
// pointer keeps the interface alive until the forwarded call returns.
#define QV_FORWARD(call)                                          \
    win::ComPtr<IMediaSeeking> upstream = Upstream();             \
    if (!upstream) return m_inputPin.IsConnected() ? E_NOTIMPL : VFW_E_NOT_CONNECTED; \
    return upstream->call

HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetCapabilities(DWORD* capabilities) {
    QV_FORWARD(GetCapabilities(capabilities));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::CheckCapabilities(DWORD* capabilities) {
    QV_FORWARD(CheckCapabilities(capabilities));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::IsFormatSupported(const GUID* format) {
    QV_FORWARD(IsFormatSupported(format));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::QueryPreferredFormat(GUID* format) {
    QV_FORWARD(QueryPreferredFormat(format));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetTimeFormat(GUID* format) { QV_FORWARD(GetTimeFormat(format)); }
HRESULT STDMETHODCALLTYPE TSeekingPassThru::IsUsingTimeFormat(const GUID* format) {
    QV_FORWARD(IsUsingTimeFormat(format));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::SetTimeFormat(const GUID* format) { QV_FORWARD(SetTimeFormat(format)); }
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetDuration(LONGLONG* duration) { QV_FORWARD(GetDuration(duration)); }
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetStopPosition(LONGLONG* stop) { QV_FORWARD(GetStopPosition(stop)); }
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetCurrentPosition(LONGLONG* current) {
    QV_FORWARD(GetCurrentPosition(current));
}
// Both formats are interpreted upstream, which is also where SetTimeFormat left the current one.
HRESULT STDMETHODCALLTYPE TSeekingPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                              LONGLONG source, const GUID* sourceFormat) {
    QV_FORWARD(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
// The caller's own pointers are passed on, because the flags can ask for the resulting positions
// to be written back through them.
HRESULT STDMETHODCALLTYPE TSeekingPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                         DWORD stopFlags) {
    QV_FORWARD(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    QV_FORWARD(GetPositions(current, stop));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    QV_FORWARD(GetAvailable(earliest, latest));
}
HRESULT STDMETHODCALLTYPE TSeekingPassThru::SetRate(double rate) { QV_FORWARD(SetRate(rate)); }
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetRate(double* rate) { QV_FORWARD(GetRate(rate)); }
HRESULT STDMETHODCALLTYPE TSeekingPassThru::GetPreroll(LONGLONG* preroll) { QV_FORWARD(GetPreroll(preroll)); }

#undef QV_FORWARD

}  // namespace qv::ds
