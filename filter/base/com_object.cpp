/*
 * Provides the reference counting of aggregatable COM objects, the class factory and the counts
 * that decide on unloading. GetClassObject finds the template for a class and wraps it in a
 * TClassFactory, whose CreateInstance calls the template's function and queries the new object.
 * Factories and TUnknown objects both add to g_objects, and server locks to g_locks; CanUnloadNow
 * agrees only when both are zero.
 */
#include "filter/base/com_object.h"

#include <new>

namespace qv::ds {

namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
HINSTANCE g_instance = nullptr;

class TClassFactory final : public IClassFactory {
public:
    // A factory counts as an object, so a client holding nothing else still keeps the module
    // loaded.
    explicit TClassFactory(const TFilterTemplate& filterTemplate) : m_template(filterTemplate) { ++g_objects; }
    ~TClassFactory() { --g_objects; }
    TClassFactory(const TClassFactory&) = delete;
    TClassFactory& operator=(const TClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refCount); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long count = --m_refCount;
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // An aggregated object can only hand its inner IUnknown to the outer one.
        if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        try {
            HRESULT hr = S_OK;
            TUnknown* created = m_template.createFromFactory(m_template, outer, &hr);
            // hr starts as S_OK, so a null object without a reported error is taken for lack of
            // memory.
            if (!created) return FAILED(hr) ? hr : E_OUTOFMEMORY;
            if (FAILED(hr)) {
                // Never referenced: one reference and its release destroy it.
                created->NonDelegatingAddRef();
                created->NonDelegatingRelease();
                return hr;
            }
            // New objects start at count 0. This reference keeps the object alive during the
            // query; releasing it leaves the caller's reference, or destroys the object if the
            // query failed.
            created->NonDelegatingAddRef();
            // The non-delegating query reaches the new object itself; the public one would go to
            // the outer object.
            hr = created->NonDelegatingQueryInterface(iid, object);
            created->NonDelegatingRelease();
            return hr;
        } catch (...) {
            // An exception must not cross the COM boundary, so each one becomes an error code.
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        ModuleLock(lock != FALSE);
        return S_OK;
    }

private:
    // Held by reference, so the template must outlive the factory.
    const TFilterTemplate& m_template;
    std::atomic<long> m_refCount{1};
};

}  // namespace

long ModuleObjectCount() { return g_objects; }
long ModuleLockCount() { return g_locks; }
void ModuleLock(bool lock) {
    if (lock) {
        ++g_locks;
    } else {
        // An unbalanced unlock must not wrap the count and pin the module forever.
        long current = g_locks;
        // A failed exchange reloads current, so the test against zero is repeated on the fresh
        // value.
        while (current > 0 && !g_locks.compare_exchange_weak(current, current - 1)) {
        }
    }
}

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

// A stand-alone object is its own owner: through the cast, IUnknown calls land in the
// NonDelegating methods.
TUnknown::TUnknown(IUnknown* outer)
    : m_owner(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
    ++g_objects;
}

TUnknown::~TUnknown() { --g_objects; }

HRESULT STDMETHODCALLTYPE TUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // The reference is taken through the cast pointer and so counts on this object, not on the
    // outer one.
    if (iid == IID_IUnknown)
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG STDMETHODCALLTYPE TUnknown::NonDelegatingRelease() {
    // The result is kept in a local, since another thread may change the count or destroy the
    // object after the decrement.
    const long count = --m_refCount;
    if (count == 0) {
        // A destructor that hands out and drops references must not come back here.
        m_refCount = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetClassObject(std::span<const TFilterTemplate> templates, REFCLSID classId, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const TFilterTemplate& filterTemplate : templates) {
        if (*filterTemplate.classId != classId) continue;
        auto* factory = new (std::nothrow) TClassFactory(filterTemplate);
        if (!factory) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(iid, object);
        // Gives up the reference the factory was born with. Only the one from the query remains,
        // or the factory is destroyed if that failed.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

}  // namespace qv::ds
