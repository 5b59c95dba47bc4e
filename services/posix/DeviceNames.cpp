// Names and sizes that the Windows file systems of devices refuse.
#include "services/posix/DeviceNames.h"

#include "base/Text.h"

#include <array>

namespace tl::posix {

namespace {

// blkid's and the kernel's names, and the FUSE driver's type where the mount table is all there
// is to go by.
constexpr std::array<std::string_view, 7> fatTypes = {"vfat",  "msdos", "fat",         "fat12",
                                                      "fat16", "fat32", "fuse.fusefat"};
constexpr std::array<std::string_view, 3> windowsTypes = {"exfat", "ntfs", "ntfs3"};

template <size_t N> bool isOneOf(const std::array<std::string_view, N>& set, std::string_view s) {
    for (std::string_view t : set)
        if (t == s)
            return true;
    return false;
}

} // namespace

std::optional<Refusal> DeviceRefusal(std::string_view fileSystem, std::string_view name,
                                     int64_t size) {
    const bool fat = isOneOf(fatTypes, fileSystem);
    if (!fat && !isOneOf(windowsTypes, fileSystem))
        return std::nullopt;
    const std::string onDevice = "the device's file system (" + std::string(fileSystem) + ")";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos)
            return Refusal{false, onDevice + " does not allow the character " +
                                      (u < 0x20 ? "code " + std::to_string(u)
                                                : "'" + std::string(1, c) + "'") +
                                      " in a name"};
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return Refusal{false, onDevice + " does not allow a name that ends in " +
                                  (name.back() == '.' ? "a dot" : "a blank")};
    if (Utf8ToUtf16(name).size() > 255)
        return Refusal{false, onDevice + " does not allow names longer than 255 characters"};
    // FAT keeps a file's size in 32 bits.
    constexpr int64_t fatLimit = (int64_t{1} << 32) - 1;
    if (fat && size > fatLimit)
        return Refusal{
            true, onDevice + " does not allow files larger than 4 GiB - 1 byte (4294967295 bytes)"};
    return std::nullopt;
}

bool NamesIgnoreCase(std::string_view fileSystem) {
    return isOneOf(fatTypes, fileSystem) || isOneOf(windowsTypes, fileSystem);
}

bool NamesIgnoreCase(int64_t magic) {
    // FAT (MSDOS_SUPER_MAGIC), exFAT, NTFS of the old driver and of ntfs3.
    return magic == 0x4d44 || magic == 0x2011BAB0 || magic == 0x5346544e || magic == 0x7366746e;
}

} // namespace tl::posix
