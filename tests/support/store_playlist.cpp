// Puts video files into the playlist of a controller's data store, as "Add
// file" would: store_playlist [--repeat] STORE FILE... The store is made when
// there is none; its other entries stay as they are. With --repeat the
// settings also check "Repeat playlist". The run script uses it to start the
// program on a demo clip that keeps playing. "Screen" stands for an entire
// screen entry, "Cam:NAME" for a webcam entry of the device NAME.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"
#include "core/text/text_encoding.h"

int wmain(int argc, wchar_t** argv) {
    const bool repeat = argc > 1 && std::wstring(argv[1]) == L"--repeat";
    if (repeat) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: store_playlist [--repeat] STORE FILE...\n");
        return 2;
    }
    try {
        qv::store::DataStore store{std::string(qv::store::StorePassword())};
        store.Open(std::filesystem::path(argv[1]));
        std::vector<qv::PlaylistEntry> entries;
        for (int i = 2; i < argc; ++i) {
            const std::wstring path = argv[i];
            if (path == L"Screen") {
                entries.push_back({u"Entire screen", u"Screen", u""});
                continue;
            }
            if (path.rfind(L"Cam:", 0) == 0) {
                // The device is found by its name when the index is not its.
                const std::wstring name = L"Camera: " + path.substr(4);
                entries.push_back({std::u16string(name.begin(), name.end()), u"Cam", u"0"});
                continue;
            }
            const std::wstring name = std::filesystem::path(path).filename().wstring();
            entries.push_back({std::u16string(name.begin(), name.end()), u"File",
                               std::u16string(path.begin(), path.end())});
        }
        bool written = store.Write("playlist.txt", qv::EncodePlaylist(entries));
        if (repeat) {
            // The program reads its settings in the system's ANSI code page.
            const qv::text::CodePage& ansi = qv::text::Windows1252();
            qv::store::SettingsIni ini = qv::store::SettingsIni::FromBytes(store.Read(qv::store::kSettingsEntry), ansi);
            qv::store::MainWindowSettings settings = qv::store::LoadSettings(ini, 100, 100);
            settings.repeatFile = false;
            settings.repeatPlaylist = true;
            qv::store::SaveSettings(ini, settings);
            const std::string bytes = ini.ToBytes(ansi);
            written = store.Write(qv::store::kSettingsEntry, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) && written;
        }
        return store.Close() && written ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store_playlist: %s\n", error.what());
        return 1;
    }
}
