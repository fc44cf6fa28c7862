// Addresses that are settings of the build (see controller/CMakeLists.txt).
#pragma once

namespace qv::controller {

#ifndef QV_CONTACT_URL
#define QV_CONTACT_URL ""
#endif
#ifndef QV_MAKER_URL
#define QV_MAKER_URL ""
#endif
#ifndef QV_UPDATE_VERSION_URL
#define QV_UPDATE_VERSION_URL ""
#endif
#ifndef QV_UPDATE_DOWNLOAD_URL
#define QV_UPDATE_DOWNLOAD_URL ""
#endif
#ifndef QV_FIRST_RUN_URL
#define QV_FIRST_RUN_URL ""
#endif

inline constexpr const wchar_t* kContactUrl = L"" QV_CONTACT_URL;
inline constexpr const wchar_t* kMakerUrl = L"" QV_MAKER_URL;
inline constexpr const wchar_t* kFirstRunUrl = L"" QV_FIRST_RUN_URL;
// The update check's version file and download page; an empty version file
// address turns the check off. "settings.ini" may name others.
inline constexpr const wchar_t* kUpdateVersionUrl = L"" QV_UPDATE_VERSION_URL;
inline constexpr const wchar_t* kUpdateDownloadUrl = L"" QV_UPDATE_DOWNLOAD_URL;

}  // namespace qv::controller
