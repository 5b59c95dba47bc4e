// What the file systems of music players and memory cards accept: names and file sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tl::posix {

// Why a file system cannot hold a file.
struct Refusal {
    bool tooLarge = false; // the size, not the name
    std::string reason;    // for people, beginning "the device's file system (TYPE) ..."
};

// Why the file system of type `fileSystem` (such as "vfat" or "exfat", as blkid names it) cannot
// hold a file named `name` (native bytes) of `size` bytes, or nothing when it can. FAT, exFAT
// and NTFS refuse the characters " * : < > ? \ | and control characters, a name ending in a dot
// or a blank, and names longer than 255 UTF-16 units; FAT also refuses files of 4 GiB and more.
// Other file systems, and an empty type, refuse nothing here.
std::optional<Refusal> DeviceRefusal(std::string_view fileSystem, std::string_view name,
                                     int64_t size);

// True for the file systems that take names differing only in case for one file: FAT, exFAT and
// NTFS, by the type blkid gives (`fileSystem`) or by the magic number statfs gives (`magic`).
bool NamesIgnoreCase(std::string_view fileSystem);
bool NamesIgnoreCase(int64_t magic);

} // namespace tl::posix
