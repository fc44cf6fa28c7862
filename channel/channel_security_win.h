// The security the frame channel's named objects are created with, so that
// cameras in sandboxed clients can use them: every camera reads the two
// sections and waits on and releases the mutex, also from a low-integrity
// or app-container process, while only the user who made them (and the
// system) can write. See docs/design-notes.md, "Who reaches the channel".
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace qv {

enum class ChannelObject { Section, Mutex };

// The descriptor, in the system's descriptor language, for an object of
// `kind` made by the user whose SID (in string form) is `userSid`.
std::wstring ChannelDescriptorText(ChannelObject kind, std::wstring_view userSid);

// The security attributes to create a channel object with: the descriptor
// above for the running process's user, converted by the system and owned
// here. Attributes() is null when the system refused to build it; the
// object then gets the default security, as a channel always had.
class ChannelSecurity {
public:
    explicit ChannelSecurity(ChannelObject kind);
    SECURITY_ATTRIBUTES* Attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    struct LocalRelease {
        void operator()(void* memory) const { LocalFree(memory); }
    };
    std::unique_ptr<void, LocalRelease> m_descriptor;
    SECURITY_ATTRIBUTES m_attributes{};
};

// The SID of the running process's user in string form, or empty.
std::wstring ProcessUserSid();

}  // namespace qv
