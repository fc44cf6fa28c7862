/*
 * Rules on names and row numbers that keep no state; the caller passes in the list's current
 * position and size. The extension tests build on one another, from the last dot through small
 * letters to the list of video formats. Webcam entries are matched by taking apart the name that
 * CameraEntryName put together.
 */
#include "core/playlist/playlist_rules.h"

namespace qv {

std::u16string VideoFilesFilter() {
    std::u16string filter = u"Video Files|";
    for (std::u16string_view extension : kVideoExtensions) {
        filter += u"*";
        filter += extension;
        filter += u";";
    }
    return filter;
}

std::u16string_view FileExtension(std::u16string_view path) {
    const size_t dot = path.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : path.substr(dot);
}

std::u16string LowerExtension(std::u16string_view path) {
    std::u16string extension(FileExtension(path));
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return extension;
}

bool HasVideoExtension(std::u16string_view path) {
    const std::u16string extension = LowerExtension(path);
    for (std::u16string_view video : kVideoExtensions)
        if (extension == video) return true;
    return false;
}

std::u16string CameraEntryName(std::u16string_view cameraWord, std::u16string_view deviceName) {
    std::u16string name(cameraWord);
    name += u": ";
    name += deviceName;
    return name;
}

namespace {

// Compares only the end, so an entry made under another interface language still matches. The ": "
// before the name keeps "Camera: HD Cam" from matching a device called "Cam". The size test comes
// first because the subtraction below is unsigned.
bool NamesDevice(std::u16string_view entryName, std::u16string_view deviceName) {
    return entryName.size() >= deviceName.size() + 2 && entryName.ends_with(deviceName) &&
           entryName.substr(entryName.size() - deviceName.size() - 2, 2) == u": ";
}

}  // namespace

int CameraDeviceIndex(std::u16string_view entryName, int storedIndex, const std::vector<std::u16string>& deviceNames) {
    const auto count = static_cast<int>(deviceNames.size());
    // The stored index goes first to tell devices of the same name apart: with "USB Cam" at 0 and
    // 2, a stored 2 stays 2, where the search would give 0.
    if (storedIndex >= 0 && storedIndex < count && NamesDevice(entryName, deviceNames[static_cast<size_t>(storedIndex)]))
        return storedIndex;
    for (int i = 0; i < count; ++i)
        if (NamesDevice(entryName, deviceNames[static_cast<size_t>(i)])) return i;
    return storedIndex;
}

std::u16string_view FileNamePart(std::u16string_view path) {
    const size_t separator = path.find_last_of(u"\\/:");
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

// The index counts the dragged row as still in the list. Dragging row 1 onto row 3 inserts at 4,
// and removing the old row then leaves the entry at 3.
int DragInsertIndex(int dragged, int target) { return target > dragged ? target + 1 : target; }

std::optional<int> NextRow(CurrentRow current, int rowCount, bool repeatPlaylist) {
    if (current.none) return std::nullopt;
    // The fresh start's -1 leads to row 0 here; with an empty list -1 < -1 fails, and the rowCount
    // test below prevents a wrap to row 0.
    if (current.row < rowCount - 1) return current.row + 1;
    if (repeatPlaylist && rowCount > 0) return 0;
    return std::nullopt;
}

std::optional<int> PreviousRow(CurrentRow current) {
    if (current.none || current.row <= 0) return std::nullopt;
    return current.row - 1;
}

bool GoOnAfterFailedEntry(int failedInARow, int rowCount, bool repeatFile) {
    // With three rows the first and second failure go on and the third stops.
    return !repeatFile && failedInARow < rowCount;
}

}  // namespace qv
