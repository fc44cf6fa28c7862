#include "channel/channel_security_win.h"

#include <sddl.h>

#include <vector>

#include "platform/win/unique_handle.h"

namespace qv {

namespace {

// What a camera needs of the mutex: wait on it and release it.
constexpr wchar_t kWaitAndRelease[] = L"0x00100001";  // SYNCHRONIZE | MUTEX_MODIFY_STATE

}  // namespace

std::wstring ChannelDescriptorText(ChannelObject kind, std::wstring_view userSid) {
    // SYSTEM and the user who made it: everything. Interactive users and
    // every app container (ALL APPLICATION PACKAGES): read a section, wait
    // on and release the mutex. No one else anything.
    const std::wstring reader = kind == ChannelObject::Section ? L"GR" : kWaitAndRelease;
    std::wstring text = L"D:(A;;GA;;;SY)(A;;GA;;;" + std::wstring(userSid) + L")(A;;" + reader + L";;;IU)(A;;" +
                        reader + L";;;AC)";
    // Releasing a mutex counts as writing to it, which a low-integrity
    // process may do only to an object of low integrity. A section keeps
    // the default (medium) label: low processes read it, never write it.
    if (kind == ChannelObject::Mutex) text += L"S:(ML;;NW;;;LW)";
    return text;
}

std::wstring ProcessUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    win::UniqueHandle owned(token);
    DWORD bytes = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    if (bytes == 0) return {};
    std::vector<BYTE> buffer(bytes);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), bytes, &bytes)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

ChannelSecurity::ChannelSecurity(ChannelObject kind) {
    try {
        const std::wstring user = ProcessUserSid();
        if (user.empty()) return;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(ChannelDescriptorText(kind, user).c_str(),
                                                                  SDDL_REVISION_1, &descriptor, nullptr))
            return;
        m_descriptor.reset(descriptor);
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = descriptor;
        m_attributes.bInheritHandle = FALSE;
    } catch (...) {
        m_descriptor.reset();  // out of memory: the default security
    }
}

}  // namespace qv
