// Puts video files into the playlist of a controller's data store, as "Add
// file" would: store_playlist STORE FILE... The store is made when there is
// none; its other entries stay as they are. The run script uses it to start
// the program on a demo clip.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: store_playlist STORE FILE...\n");
        return 2;
    }
    try {
        qv::store::DataStore store{std::string(qv::store::StorePassword())};
        store.Open(std::filesystem::path(argv[1]));
        std::vector<qv::PlaylistEntry> entries;
        for (int i = 2; i < argc; ++i) {
            const std::wstring path = argv[i];
            const std::wstring name = std::filesystem::path(path).filename().wstring();
            entries.push_back({std::u16string(name.begin(), name.end()), u"File",
                               std::u16string(path.begin(), path.end())});
        }
        const bool written = store.Write("playlist.txt", qv::EncodePlaylist(entries));
        return store.Close() && written ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store_playlist: %s\n", error.what());
        return 1;
    }
}
