/*
 * Provides a reference clock in 100 ns units, based on the performance counter, and signals
 * clients when requested times arrive. AdviseTime and AdvisePeriodic check their arguments and
 * queue an entry through AddAdvise, which starts the advise thread on first use. AdviseLoop
 * signals entries that are due and sleeps until the nearest one or until m_changed is set. m_lock
 * guards the list, m_last and m_quit.
 */
#include "filter/base/system_clock.h"

#include <vfwmsgs.h>

#include <algorithm>

namespace qv::ds {

TSystemClock::TSystemClock(const wchar_t*, IUnknown* outer, HRESULT* hr)
    : TUnknown(outer), m_changed(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    QueryPerformanceFrequency(&m_frequency);
    // Now divides by the frequency, so it must never be zero.
    if (m_frequency.QuadPart <= 0) m_frequency.QuadPart = 1000;
    if (hr && !m_changed) *hr = E_OUTOFMEMORY;
}

TSystemClock::~TSystemClock() {
    if (m_thread) {
        {
            // The lock is released before the wait below, because the loop needs it to read
            // m_quit.
            TAutoLock lock(m_lock);
            m_quit = true;
        }
        SetEvent(m_changed.Get());
        WaitForSingleObject(m_thread.Get(), INFINITE);
    }
}

HRESULT STDMETHODCALLTYPE TSystemClock::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), object);
    return TUnknown::NonDelegatingQueryInterface(iid, object);
}

REFERENCE_TIME TSystemClock::Now() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Whole seconds and the remainder are scaled apart to avoid overflow. At 10 MHz, counter *
    // 10,000,000 would exceed 64 bits after about 25.6 hours. A count of 25,000,000 gives 2 whole
    // seconds and a rest of 5,000,000, so 25,000,000 units, or 2.5 s.
    const long long whole = counter.QuadPart / m_frequency.QuadPart;
    const long long rest = counter.QuadPart % m_frequency.QuadPart;
    const REFERENCE_TIME time = whole * 10'000'000 + rest * 10'000'000 / m_frequency.QuadPart;
    TAutoLock lock(m_lock);
    // A thread that read the counter earlier may get the lock later; the maximum keeps time from
    // going backwards.
    m_last = std::max(m_last, time);
    return m_last;
}

HRESULT STDMETHODCALLTYPE TSystemClock::GetTime(REFERENCE_TIME* time) {
    if (!time) return E_POINTER;
    // Now takes the same lock again, so it must be re-entrant. Holding it here keeps other threads
    // from moving m_last between the two reads.
    TAutoLock lock(m_lock);
    const REFERENCE_TIME previous = m_last;
    *time = Now();
    return *time == previous ? S_FALSE : S_OK;
}

HRESULT TSystemClock::AddAdvise(const Advise& advise, DWORD_PTR* cookie) {
    TAutoLock lock(m_lock);
    try {
        if (!m_thread) {
            m_thread.Reset(CreateThread(nullptr, 0, &TSystemClock::ThreadEntry, this, 0, nullptr));
            if (!m_thread) return E_OUTOFMEMORY;
        }
        Advise entry = advise;
        entry.cookie = m_nextCookie++;
        m_advises.push_back(entry);
        *cookie = entry.cookie;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Wakes the loop, since the new entry may be due before the time it is sleeping towards.
    SetEvent(m_changed.Get());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TSystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                                   DWORD_PTR* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!event) return E_INVALIDARG;
    const REFERENCE_TIME due = baseTime + streamTime;
    if (due <= 0 || streamTime < 0) return E_INVALIDARG;
    // A period of 0 marks a one-shot entry, whose handle is an event. A positive period marks a
    // semaphore.
    return AddAdvise({0, due, 0, reinterpret_cast<HANDLE>(event)}, cookie);
}

HRESULT STDMETHODCALLTYPE TSystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                       HSEMAPHORE semaphore, DWORD_PTR* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!semaphore || startTime <= 0 || periodTime <= 0) return E_INVALIDARG;
    return AddAdvise({0, startTime, periodTime, reinterpret_cast<HANDLE>(semaphore)}, cookie);
}

HRESULT STDMETHODCALLTYPE TSystemClock::Unadvise(DWORD_PTR cookie) {
    TAutoLock lock(m_lock);
    const auto it = std::find_if(m_advises.begin(), m_advises.end(), [&](const Advise& a) { return a.cookie == cookie; });
    // A one-shot entry that has fired is already gone, so its cookie gives S_FALSE. Signalling
    // also happens under the lock, so a removed handle is not signalled after this returns.
    if (it == m_advises.end()) return S_FALSE;
    m_advises.erase(it);
    return S_OK;
}

DWORD WINAPI TSystemClock::ThreadEntry(void* parameter) {
    try {
        static_cast<TSystemClock*>(parameter)->AdviseLoop();
    } catch (...) {
    }
    return 0;
}

void TSystemClock::AdviseLoop() {
    for (;;) {
        DWORD waitMs = INFINITE;
        {
            TAutoLock lock(m_lock);
            if (m_quit) return;
            const REFERENCE_TIME now = Now();
            for (size_t i = 0; i < m_advises.size();) {
                Advise& advise = m_advises[i];
                if (advise.due <= now) {
                    if (advise.period > 0) {
                        ReleaseSemaphore(advise.handle, 1, nullptr);
                        // Steps from the due time, not from now, so lateness does not add up. An
                        // entry that is several periods late is released once per pass, about 1 ms
                        // apart, until it has caught up.
                        advise.due += advise.period;
                    } else {
                        SetEvent(advise.handle);
                        m_advises.erase(m_advises.begin() + static_cast<std::ptrdiff_t>(i));
                        // The erase moved the next entry to index i, so i stays.
                        continue;
                    }
                }
                const REFERENCE_TIME left = advise.due - now;
                // Turns 100 ns units into milliseconds: 25,000 left gives 2 ms. Rounding down may
                // wake the loop early, and the minimum of 1 ms then keeps it from spinning. The
                // upper limit keeps the cast within a DWORD, and a longer wait is simply computed
                // again.
                waitMs = std::min<DWORD>(waitMs, static_cast<DWORD>(std::clamp<REFERENCE_TIME>(left / 10'000, 1, 1'000'000)));
                ++i;
            }
        }
        // Waits without the lock so clients can add entries. m_changed is auto-reset and stays set
        // until a wait takes it, so a change made just before this line is not lost.
        WaitForSingleObject(m_changed.Get(), waitMs);
    }
}

}  // namespace qv::ds
