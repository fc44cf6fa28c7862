// The security the channel's objects carry, read back through the system
// from objects that each kind of party created first: a writer (the
// controller and the sink renderer) and a reader (a camera). Wine keeps the
// descriptors but enforces neither integrity levels nor app containers; what
// they allow a sandboxed client is for a Windows check (docs/design-notes.md).
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "channel/channel_security_win.h"
#include "channel/shared_bitmap_win.h"
#include "platform/win/unique_handle.h"

namespace qv {
namespace {

struct Ace {
    std::wstring sid;
    ACCESS_MASK mask = 0;
};

struct ReadBack {
    std::vector<Ace> allowed;
    std::wstring label;  // the mandatory label's SID, empty without one
    ACCESS_MASK labelPolicy = 0;
};

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return {};
    std::wstring result(text);
    LocalFree(text);
    return result;
}

// The object's DACL and mandatory label as the system holds them.
ReadBack Read(HANDLE object) {
    ReadBack result;
    PACL dacl = nullptr, sacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(object, SE_KERNEL_OBJECT,
                                         DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &dacl, &sacl, &descriptor);
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
    if (status != ERROR_SUCCESS) return result;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        result.allowed.push_back({SidText(&ace->SidStart), ace->Mask});
    }
    for (DWORD i = 0; sacl && i < sacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(sacl, i, reinterpret_cast<void**>(&header)) || header->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE)
            continue;
        auto* ace = reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(header);
        result.label = SidText(&ace->SidStart);
        result.labelPolicy = ace->Mask;
    }
    LocalFree(descriptor);
    return result;
}

// Generic rights as the object's kind maps them.
ACCESS_MASK Mapped(ACCESS_MASK mask, bool section) {
    GENERIC_MAPPING mapping = section ? GENERIC_MAPPING{STANDARD_RIGHTS_READ | SECTION_QUERY | SECTION_MAP_READ,
                                                        STANDARD_RIGHTS_WRITE | SECTION_MAP_WRITE,
                                                        STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE,
                                                        SECTION_ALL_ACCESS}
                                      : GENERIC_MAPPING{STANDARD_RIGHTS_READ | SYNCHRONIZE,
                                                        STANDARD_RIGHTS_WRITE | MUTEX_MODIFY_STATE,
                                                        STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTEX_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    return mask;
}

// Exactly: SYSTEM and the creating user everything, interactive users and
// every app container what a camera needs, no one else anything; the mutex
// labelled low (no write-up), the sections unlabelled.
void ExpectChannelSecurity(HANDLE object, bool section) {
    const ReadBack read = Read(object);
    const ACCESS_MASK everything = section ? SECTION_ALL_ACCESS : MUTEX_ALL_ACCESS;
    const ACCESS_MASK camera = section ? Mapped(GENERIC_READ, true) : SYNCHRONIZE | MUTEX_MODIFY_STATE;
    const std::wstring user = ProcessUserSid();
    ASSERT_FALSE(user.empty());
    const struct {
        std::wstring sid;
        ACCESS_MASK mask;
    } expected[] = {{L"S-1-5-18", everything}, {user, everything}, {L"S-1-5-4", camera}, {L"S-1-15-2-1", camera}};
    ASSERT_EQ(read.allowed.size(), std::size(expected));
    for (size_t i = 0; i < read.allowed.size(); ++i) {
        SCOPED_TRACE(expected[i].sid);
        EXPECT_EQ(read.allowed[i].sid, expected[i].sid);
        EXPECT_EQ(Mapped(read.allowed[i].mask, section) & ~SYNCHRONIZE, expected[i].mask & ~SYNCHRONIZE);
        if (!section) {
            EXPECT_EQ(Mapped(read.allowed[i].mask, false), expected[i].mask);
        }
    }
    if (section) {
        EXPECT_TRUE(read.label.empty()) << read.label;
    } else {
        EXPECT_EQ(read.label, L"S-1-16-4096");  // low
        EXPECT_EQ(read.labelPolicy, static_cast<ACCESS_MASK>(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    }
}

// The channel's four objects by name, opened to read their security.
struct ChannelObjects {
    win::UniqueHandle frame, overlay, pictures, mutex;
    explicit ChannelObjects(const std::wstring& name)
        : frame(OpenFileMappingW(READ_CONTROL, FALSE, name.c_str())),
          overlay(OpenFileMappingW(READ_CONTROL, FALSE, (name + win::Wide(kOverlaySectionSuffix)).c_str())),
          pictures(OpenFileMappingW(READ_CONTROL, FALSE, (name + win::Wide(kPictureSectionSuffix)).c_str())),
          mutex(OpenMutexW(READ_CONTROL, FALSE, (name + win::Wide(kMutexSuffix)).c_str())) {}
};

TEST(ChannelSecurity, EachPartyCreatesTheObjectsWithTheDescriptor) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "created by a camera" : "created by the controller or the sink");
        const std::wstring name = L"QvSecurity" + std::to_wstring(GetCurrentProcessId()) + (readOnly ? L"R" : L"W");
        TSharedBitmap creator(name, 4096, readOnly);
        ASSERT_TRUE(creator.HasFrameView());
        ASSERT_TRUE(creator.HasOverlayView());
        ASSERT_TRUE(creator.HasPictureView());
        const ChannelObjects objects(name);
        ASSERT_TRUE(objects.frame && objects.overlay && objects.pictures && objects.mutex);
        for (const auto& [what, section] : {std::pair{"frame", objects.frame.Get()},
                                            std::pair{"overlay", objects.overlay.Get()},
                                            std::pair{"pictures", objects.pictures.Get()}}) {
            SCOPED_TRACE(what);
            ExpectChannelSecurity(section, true);
        }
        ExpectChannelSecurity(objects.mutex.Get(), false);

        // A party that comes later opens the same objects and works as before.
        TSharedBitmap other(name, 4096, !readOnly);
        TSharedBitmap& writer = readOnly ? other : creator;
        TSharedBitmap& reader = readOnly ? creator : other;
        TSharedSettings settings{};
        settings.ScalingMethod = 5;
        writer.SetSharedSettings(settings);
        TSharedSettings read{};
        reader.GetSharedSettings(read);
        EXPECT_EQ(read.ScalingMethod, 5);
    }
}

}  // namespace
}  // namespace qv
