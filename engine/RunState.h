// The lists that the stages of a run fill and read, held for the whole program.
#pragma once

#include "services/Services.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tl {

struct ExtEntry {
    std::u16string Ext;
    int16_t Length = 0;
};

struct SelectedFile {
    std::u16string Path;
    int64_t Size = 0;
};

// A file operation that failed during a run; the run skips the file and goes on.
struct RunFailure {
    std::u16string path;
    std::u16string reason;
};

struct FolderIdHash {
    size_t operator()(const FolderId& id) const {
        return static_cast<size_t>(id.volume * 0x9E3779B97F4A7C15ull ^ id.index);
    }
};

struct RunState {
    // Library folders; slot 0 is the library folder itself.
    std::vector<std::u16string> Folders;
    int32_t FolderLast = -1;
    // Where each of Folders lies on its volume, parallel to Folders.
    std::vector<FolderId> FolderIds;
    // Folders already entered by the walk, so that a link back into the tree is not followed.
    std::unordered_set<FolderId, FolderIdHash> FoldersSeen;
    // Set when the folder that the walk started at (the library folder) could not be listed:
    // then nothing at all is known of the library, not even that it is empty.
    std::optional<RunFailure> LibraryUnreadable;

    // Matching library files and their selection flags.
    std::vector<std::u16string> LibFiles;
    std::vector<int16_t> Picked;
    int32_t LibFileLast = -1;

    // Matching files of the device folder and their keep flags.
    std::vector<std::u16string> DevFiles;
    std::vector<int16_t> DevKeep;
    int32_t DevFileLast = -1;

    // The extension filter of the device being processed.
    std::array<ExtEntry, 11> ExtTable;
    int16_t ExtLast = -1;

    // The random selection for the device being processed.
    std::vector<SelectedFile> Selection;
    std::vector<int16_t> OnDevice;
    int32_t SelLast = -1;
    int64_t TotalBytes = 0;

    // The folder of the device being processed.
    std::u16string DevicePath;

    // Failures of the current run, in the order they happened.
    std::vector<RunFailure> Failures;
};

} // namespace tl
