/*
 * Manages the two resources an AM_MEDIA_TYPE owns, the format block and the pUnk reference, and
 * tests its GUIDs and format size. CreateMediaType builds on CopyMediaType and DeleteMediaType on
 * FreeMediaType, so heap-allocated and embedded structures follow the same ownership rules.
 */
#include "filter/base/media_type.h"

#include <objbase.h>

#include <cstring>

namespace qv::ds {

void FreeMediaType(AM_MEDIA_TYPE& mediaType) {
    if (mediaType.pbFormat) CoTaskMemFree(mediaType.pbFormat);
    if (mediaType.pUnk) mediaType.pUnk->Release();
    // With the pointers cleared, a repeated call finds nothing left to free, so TMediaType can run
    // it from Clear and again from its destructor.
    mediaType.pbFormat = nullptr;
    mediaType.cbFormat = 0;
    mediaType.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return;
    FreeMediaType(*mediaType);
    CoTaskMemFree(mediaType);
}

bool CopyMediaType(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source) {
    target = source;
    // The assignment above copied the source's pointer. It is dropped before any early return, or
    // two structures would own one block.
    target.pbFormat = nullptr;
    target.cbFormat = 0;
    if (source.cbFormat > 0) {
        if (!source.pbFormat) {
            // This also drops the copied pUnk, which has no AddRef yet and must not be released
            // later.
            target = AM_MEDIA_TYPE{};
            return false;
        }
        target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!target.pbFormat) {
            target = AM_MEDIA_TYPE{};
            return false;
        }
        std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
        target.cbFormat = source.cbFormat;
    }
    if (target.pUnk) target.pUnk->AddRef();
    return true;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& source) {
    auto* result = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!result) return nullptr;
    if (!CopyMediaType(*result, source)) {
        // A failed copy leaves nothing inside the structure, so only its own memory is freed.
        CoTaskMemFree(result);
        return nullptr;
    }
    return result;
}

bool IsReadableMediaType(const AM_MEDIA_TYPE& mediaType) {
    return mediaType.cbFormat == 0 || mediaType.pbFormat != nullptr;
}

bool MatchesPartialType(const AM_MEDIA_TYPE& mediaType, const AM_MEDIA_TYPE& partial) {
    if (partial.majortype != GUID_NULL && partial.majortype != mediaType.majortype) return false;
    if (partial.subtype != GUID_NULL && partial.subtype != mediaType.subtype) return false;
    if (partial.formattype != GUID_NULL && partial.formattype != mediaType.formattype) return false;
    return true;
}

bool IsFullySpecified(const AM_MEDIA_TYPE& mediaType) {
    return mediaType.majortype != GUID_NULL && mediaType.subtype != GUID_NULL && mediaType.formattype != GUID_NULL;
}

}  // namespace qv::ds
