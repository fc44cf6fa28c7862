// The module's entry points and its template list.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <span>

#include "filter/base/com_object.h"
#include "filter/base/registration.h"
#include "filter/class_ids.h"
#include "filter/sink.h"
#include "filter/memory_camera.h"

namespace qv {
namespace {

// Newest first: every walk meets the sink before the camera.
const ds::TFilterTemplate kTemplates[] = {
    {kSinkFilterName, &CLSID_QuorvellineSink, &TVideoRenderer::CreateFromFactory, &CLSID_LegacyAmFilterCategory,
     MERIT_DO_NOT_USE, 0, nullptr},
    kMemoryCameraTemplate,
};

// Class creation, registration and unregistration all take their filters from this one list, so an
// entry added to kTemplates reaches all three. The span only points at that static array and owns
// nothing.
std::span<const ds::TFilterTemplate> Templates() { return kTemplates; }

}  // namespace
}  // namespace qv

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // The instance is stored on process attach; other reasons do nothing.
    if (reason == DLL_PROCESS_ATTACH) {
        qv::ds::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    // A C++ exception must not cross the COM boundary, so whatever is thrown reaches the caller as
    // E_OUTOFMEMORY.
    try {
        return qv::ds::GetClassObject(qv::Templates(), classId, iid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI DllCanUnloadNow() { return qv::ds::CanUnloadNow(); }

// Registering and unregistering are the same walk over the templates; the flag picks the
// direction.
STDAPI DllRegisterServer() { return qv::ds::RegisterAllTemplates(qv::Templates(), true); }

STDAPI DllUnregisterServer() { return qv::ds::RegisterAllTemplates(qv::Templates(), false); }

}  // extern "C"
