// The lists that the stages of a run fill and read, held for the whole program.
#pragma once

#include "engine/ConversionPlan.h"
#include "engine/FolderRecords.h"
#include "engine/PathList.h"
#include "engine/SelectionList.h"
#include "engine/SongFacts.h"
#include "services/Services.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tl {

class LibraryIndex;

struct ExtEntry {
    std::u16string Ext;
    int16_t Length = 0;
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

// Where an album drawn whole begins in the selection: the entry of its first track, and that
// track's index in LibFiles.
struct SelectedAlbumStart {
    int32_t entry = 0;
    int32_t file = 0;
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

    // The plain files that the walk's listing of each folder gave, kept so that the library
    // scan of every device reads them from here rather than from the disk: the names of all
    // files in one text, in the order the folders were listed, file k's name ending at
    // FileNameEnds[k]; folder f holds the files FolderFileBegin[f] to FolderFileEnd[f] - 1.
    // FolderListed[f] is 0 when folder f could not be listed (its failure was reported once,
    // by the walk; for slot 0 it means the library itself).
    std::u16string FileNames;
    std::vector<uint32_t> FileNameEnds;
    std::vector<int64_t> FileSizes; // parallel to FileNameEnds when the listings gave lengths
    std::vector<uint32_t> FolderFileBegin;
    std::vector<uint32_t> FolderFileEnd;
    std::vector<uint8_t> FolderListed;
    // Device folders already scanned in this run; a library folder among them was changed by
    // its device's synchronisation and is listed afresh.
    std::vector<FolderId> DevicesScanned;
    // Counts the changes to the kept listings, so that a scan made of them knows it is current.
    uint64_t ListingsVersion = 0;
    // What the last library scan was made of, when it was made of the kept listings alone: a
    // device with the same extension filter (its entries and their case rule) over the same
    // listings takes it as it is.
    struct {
        bool valid = false;
        uint64_t listings = 0;
        int32_t folderLast = -1;
        std::vector<std::u16string> extensions;
        bool extAnyCase = false;
    } LibScanMadeOf;

    // Matching library files (full paths, built from the kept listings when read) and their
    // selection flags.
    PathList LibFiles;
    std::vector<int16_t> Picked;
    int32_t LibFileLast = -1;
    // The length of each of LibFiles when its folder's listing gave one, else -1; the selection
    // measures only the others.
    std::vector<int64_t> LibSizes;

    // Matching files of the device folder and their keep flags.
    std::vector<std::u16string> DevFiles;
    std::vector<int16_t> DevKeep;
    int32_t DevFileLast = -1;

    // The extension filter of the device being processed.
    std::array<ExtEntry, 11> ExtTable;
    int16_t ExtLast = -1;
    // The table's entries match without regard to case (the profile's option).
    bool ExtAnyCase = false;

    // The random selection for the device being processed: library files by their numbers in
    // the kept listings, so it holds for the run that walked them (the walk empties it).
    SelectionList Selection;
    std::vector<int16_t> OnDevice;
    int32_t SelLast = -1;
    int64_t TotalBytes = 0;
    // For a selection of whole albums, where each begins, in the order drawn; else empty.
    std::vector<SelectedAlbumStart> SelAlbums;

    // Where the library folder really lies: its identity and its real parents' up to the
    // root, read once per run after the walk; the failure when that could not be read.
    std::vector<FolderId> LibraryAncestry;
    std::optional<std::u16string> LibraryAncestryProblem;

    // The folder of the device being processed, and the identity of its volume ("" unknown).
    std::u16string DevicePath;
    std::u16string DeviceVolume;
    // The program's own files in that folder (its history, its playlist), which the device
    // listing passes over whatever the filter says.
    std::vector<std::u16string> DeviceOwnNames;
    // Set per LibFiles entry when the file was on the device in its recent refills: the
    // selection draws from the others first. Empty when the profile does not ask for it.
    std::vector<uint8_t> Recent;
    // For a profile that keeps folders: its records of the subfolders and files it made on the
    // device, and where each selected file lands. Off for any other profile.
    KeptFolders Kept;
    // What the library index knows of each of LibFiles (parallel to it), and the album names
    // ("Artist - Album") that its albumTag numbers: empty when the profile's options need no
    // tags, so that such a run reads none.
    std::vector<SongFacts> LibSongs;
    std::vector<std::u16string> AlbumTags;
    // For a profile that keeps folders and fills with whole albums: per album tag, 1 when the
    // album's files land in a folder per disc inside its own (NoteDiscFolders); else empty.
    std::vector<uint8_t> DiscFolders;
    // The library index, opened by the first profile of a run that needs tags, closed at the
    // run's end.
    std::shared_ptr<LibraryIndex> Index;
    // The run's one refresh of the index, made for the first profile that needs tags and
    // covering the files of every such profile: the facts of each of the walk's kept files
    // (parallel to FileNameEnds; albumTag kNotRefreshed for a file it did not cover) and the
    // album names their albumTag numbers.
    struct {
        bool made = false;
        std::vector<SongFacts> files;
        std::vector<std::u16string> albums;
    } RunSongs;
    // For a profile that converts: its decisions; off for any other profile.
    ConversionPlan Convert;

    // Failures of the current run, in the order they happened.
    std::vector<RunFailure> Failures;
};

} // namespace tl
