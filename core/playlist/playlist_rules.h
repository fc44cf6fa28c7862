// The playlist's rules apart from the list control: which dropped files are
// taken, what a new file entry is called, where a dragged row lands, and
// which row Next and Previous start.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// In the order the open dialog lists them, in small letters: the
// DirectShow formats first, then those of the MPEG-4 family, which the
// system's Media Foundation reads.
inline constexpr std::array<std::u16string_view, 10> kVideoExtensions = {
    u".avi", u".mpeg", u".mpg", u".wmv", u".mkv", u".mp4", u".m4v", u".mov", u".3gp", u".3g2"};

// "Video Files|*.avi;*.mpeg;...;*.3g2;"
std::u16string VideoFilesFilter();

// From the last "." on, the dot included; empty without a dot.
std::u16string_view FileExtension(std::u16string_view path);
// The extension with the letters A-Z made small, as the file system
// compares names: "CLIP0001.MP4" gives ".mp4".
std::u16string LowerExtension(std::u16string_view path);
// Whatever the letter case: "c.MKV" is a video file.
bool HasVideoExtension(std::u16string_view path);
// The part after the last folder separator (or drive colon).
std::u16string_view FileNamePart(std::u16string_view path);

// Where the row for a dragged entry is inserted when the pointer is over
// row `target`: after it when it lies below the dragged row, else before it.
int DragInsertIndex(int dragged, int target);

// One drag step on a plain list: the dragged entry takes the target's place
// and the entries between move one place towards its old one. Returns the
// entry's new index.
template <typename T>
int ApplyDrag(std::vector<T>& rows, int dragged, int target) {
    const int insert = DragInsertIndex(dragged, target);
    rows.insert(rows.begin() + insert, rows[static_cast<size_t>(dragged)]);
    const int old = insert <= dragged ? dragged + 1 : dragged;
    rows.erase(rows.begin() + old);
    return insert > old ? insert - 1 : insert;
}

// Webcam entries: the Name is the translated word for a camera, ": " and
// the device's friendly name; the Filename is the device's index in the
// system's list of video input devices (the virtual camera counted too).
std::u16string CameraEntryName(std::u16string_view cameraWord, std::u16string_view deviceName);

// The device a webcam entry starts, given the devices' names in the
// system's order: the one at the stored index when it carries the name the
// entry was made with, else the first device of that name, else the stored
// index as it is (which may be out of range).
int CameraDeviceIndex(std::u16string_view entryName, int storedIndex, const std::vector<std::u16string>& deviceNames);

// The entry played last, as Next and Previous see it: none (deleted, or the
// list cleared), or a row, where the blank entry of a fresh start reads -1.
struct CurrentRow {
    bool none = false;
    int row = -1;
};

// The row PlayNext starts, or nothing.
std::optional<int> NextRow(CurrentRow current, int rowCount, bool repeatPlaylist);
// The row PlayPrevious starts, or nothing; it never wraps around.
std::optional<int> PreviousRow(CurrentRow current);

// After an entry could not be played (its file is gone or cannot be
// decoded, its webcam would not start or was lost): whether the repeat
// rules may go on as after a finished entry. `failedInARow` counts the
// entries that failed since one last played to its end or the user started
// one, this one included. "Repeat file" would start the same entry again,
// and once as many entries failed as the list has, every one has been tried:
// both stop, so that a list of missing files never loops.
bool GoOnAfterFailedEntry(int failedInARow, int rowCount, bool repeatFile);

}  // namespace qv
