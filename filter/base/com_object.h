// The COM plumbing every object of the module stands on: reference counting
// with aggregation, object and lock counts for unloading, critical sections,
// the filter templates and their class factory.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <span>

namespace qv::ds {

// The inner IUnknown of an aggregatable object: the outer object reaches the
// inner one only through these, while the inner object's public IUnknown
// methods delegate to the outer one. The vtable order is IUnknown's.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Objects and server locks alive in the module, for DllCanUnloadNow.
long ModuleObjectCount();
long ModuleLockCount();
void ModuleLock(bool lock);

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

class TUnknown : public INonDelegatingUnknown {
public:
    // `outer` is the aggregating object, or null for a stand-alone object.
    explicit TUnknown(IUnknown* outer);
    virtual ~TUnknown();
    TUnknown(const TUnknown&) = delete;
    TUnknown& operator=(const TUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The IUnknown that answers for this object: the outer one when aggregated.
    IUnknown* Owner() const { return m_owner; }

protected:
    // Hands out `itf` with a reference, the usual tail of a query.
    static HRESULT GetInterface(IUnknown* itf, void** object) {
        *object = itf;
        itf->AddRef();
        return S_OK;
    }

private:
    IUnknown* m_owner;
    std::atomic<long> m_refCount{0};
};

// IUnknown methods of a class that derives from TUnknown and from COM
// interfaces: they all answer through the owner.
#define QV_DECLARE_IUNKNOWN                                                                                    \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {                            \
        return Owner()->QueryInterface(iid, object);                                                          \
    }                                                                                                          \
    ULONG STDMETHODCALLTYPE AddRef() override { return Owner()->AddRef(); }                                   \
    ULONG STDMETHODCALLTYPE Release() override { return Owner()->Release(); }

// A recursive lock; the filter state lock and the sample locks are these.
class TCriticalSection {
public:
    TCriticalSection() { InitializeCriticalSection(&m_section); }
    ~TCriticalSection() { DeleteCriticalSection(&m_section); }
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;
    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

class TAutoLock {
public:
    explicit TAutoLock(TCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~TAutoLock() { m_section.Leave(); }
    TAutoLock(const TAutoLock&) = delete;
    TAutoLock& operator=(const TAutoLock&) = delete;

private:
    TCriticalSection& m_section;
};

struct TFilterTemplate;

// Makes a new object of a template's class, with no reference taken yet;
// `controller` is the aggregating outer object or null. Null when it failed.
using CreateFromFactoryFn = TUnknown* (*)(const TFilterTemplate& factory, IUnknown* controller, HRESULT* hr);

// What the module knows of one filter class: how to make it and how to
// register it.
struct TFilterTemplate {
    const wchar_t* name;
    const CLSID* classId;
    CreateFromFactoryFn createFromFactory;
    const CLSID* category;
    DWORD merit;
    UINT pinCount;
    const REGFILTERPINS* pins;
};

// The module's exports over its template list (newest template first).
HRESULT GetClassObject(std::span<const TFilterTemplate> templates, REFCLSID classId, REFIID iid, void** object);
HRESULT CanUnloadNow();

}  // namespace qv::ds
