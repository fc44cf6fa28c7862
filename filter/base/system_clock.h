// A reference clock over the performance counter, in 100-ns units, that
// never runs backwards; advise requests are served by a thread of its own.
#pragma once

#include <vector>

#include "filter/base/com_object.h"
#include "platform/win/unique_handle.h"

namespace qv::ds {

class TSystemClock final : public TUnknown, public IReferenceClock {
public:
    TSystemClock(const wchar_t* objectName, IUnknown* outer, HRESULT* hr);
    ~TSystemClock() override;

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                         DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                             HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override;

    REFERENCE_TIME Now();

private:
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0 for a one-shot advise
        HANDLE handle;          // event or semaphore, owned by the caller
    };
    static DWORD WINAPI ThreadEntry(void* parameter);
    void AdviseLoop();
    HRESULT AddAdvise(const Advise& advise, DWORD_PTR* cookie);

    TCriticalSection m_lock;
    LARGE_INTEGER m_frequency{};
    REFERENCE_TIME m_last = 0;
    std::vector<Advise> m_advises;
    DWORD_PTR m_nextCookie = 1;
    bool m_quit = false;
    win::UniqueHandle m_changed;
    win::UniqueHandle m_thread;
};

}  // namespace qv::ds
