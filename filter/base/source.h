// A source filter and its source stream pins. Each pin runs a streaming
// thread from the moment the filter leaves the stopped state until it stops:
// get an empty sample, have the concrete pin fill it, deliver it.
#pragma once

#include <atomic>
#include <vector>

#include "filter/base/output_pin.h"
#include "platform/win/unique_handle.h"

namespace qv::ds {

class TSourceStream;

class TSourceFilter : public TBaseFilter {
public:
    TSourceFilter(const wchar_t* objectName, IUnknown* outer, REFCLSID classId);
    ~TSourceFilter() override;

    int GetPinCount() override;
    TBasePin* GetPin(int index) override;

private:
    friend class TSourceStream;
    void AddPin(TSourceStream* pin);
    void RemovePin(TSourceStream* pin);

    TCriticalSection m_sourceLock;  // the filter's state lock
    std::vector<TSourceStream*> m_pins;
};

class TSourceStream : public TBaseOutputPin {
public:
    // Adds itself to `filter`'s pins; `hr` receives a failure to do so.
    TSourceStream(const wchar_t* objectName, HRESULT* hr, TSourceFilter& filter, const wchar_t* pinName);
    ~TSourceStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // What FillBuffer returns for a sample it could not fill: the sample is
    // dropped and the stream goes on.
    static constexpr HRESULT kSkipSample = 2;

    // Hooks of a concrete stream. FillBuffer: S_OK delivers the sample,
    // kSkipSample drops it, S_FALSE ends the stream, a failure aborts it.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    // Milliseconds to wait (a stop ends the wait at once) before asking for
    // a delivery buffer again after GetDeliveryBuffer gave none.
    virtual DWORD RetryDelayMs() { return 1; }

    // Whether the streaming thread is running.
    bool ThreadExists() const { return static_cast<bool>(m_thread); }

protected:
    // Stops the streaming thread and waits for it to end. A concrete stream
    // calls it first thing in its destructor: the thread runs the stream's
    // hooks on its members, which must outlive it.
    HRESULT StopStreaming();

private:
    static DWORD WINAPI ThreadEntry(void* parameter);
    void StreamingLoop();
    bool StopRequested() const { return WaitForSingleObject(m_stop.Get(), 0) == WAIT_OBJECT_0; }

    TSourceFilter& m_source;
    win::UniqueHandle m_stop;  // manual reset: the filter is stopping
    win::UniqueHandle m_thread;
};

}  // namespace qv::ds
