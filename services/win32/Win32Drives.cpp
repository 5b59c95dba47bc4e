// Drives and volumes from the system's drive calls.
#include "services/win32/Win32Drives.h"

#include "services/win32/Win32Native.h"

#include <algorithm>
#include <cwchar>

namespace tl::win32 {

// A letter passes two tests: its bit in the logical drive mask, then a root that the system can
// find.
bool DriveExists(char16_t letter) {
    if (!isDriveLetter(letter))
        return false;
    NoDiskPrompts quiet;
    // Setting bit 0x20 folds capitals to small letters, so both u'C' and u'c' give index 2, the
    // bit of C: in the mask.
    const int index = (letter | 0x20) - u'a';
    if (!((GetLogicalDrives() >> index) & 1))
        return false;
    return GetDriveTypeW(wide(rootOf(letter))) != DRIVE_NO_ROOT_DIR;
}

bool IsReady(char16_t letter) {
    if (!DriveExists(letter))
        return false;
    NoDiskPrompts quiet;
    const std::u16string root = rootOf(letter);
    DWORD serial = 0;
    // Only success matters here; the serial is read and dropped.
    if (!GetVolumeInformationW(wide(root), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return false;
    // Wine answers the volume query for a drive whose folder is missing; the free space
    // query does not, as for a drive without media on Windows.
    ULARGE_INTEGER available;
    return GetDiskFreeSpaceExW(wide(root), &available, nullptr, nullptr) != FALSE;
}

// 0 stands for a character that is no drive letter as well as for an unknown type or a missing
// root.
int16_t DriveType(char16_t letter) {
    if (!isDriveLetter(letter))
        return 0;
    NoDiskPrompts quiet;
    switch (GetDriveTypeW(wide(rootOf(letter)))) {
    case DRIVE_REMOVABLE:
        return 1;
    case DRIVE_FIXED:
        return 2;
    case DRIVE_REMOTE:
        return 3;
    case DRIVE_CDROM:
        return 4;
    case DRIVE_RAMDISK:
        return 5;
    default:
        return 0;
    }
}

Result<int64_t> FreeSpace(char16_t letter) {
    const std::u16string root = rootOf(letter);
    if (!isDriveLetter(letter))
        return failure(ERROR_INVALID_DRIVE, root);
    NoDiskPrompts quiet;
    // The bytes available to this user, which quotas may hold below the disk's free bytes.
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(wide(root), &available, nullptr, nullptr))
        return failure(GetLastError(), root);
    // The count is unsigned, so it is capped at INT64_MAX before the cast, which could otherwise
    // turn it negative.
    return static_cast<int64_t>(std::min<ULONGLONG>(available.QuadPart, INT64_MAX));
}

Result<std::u16string> VolumeIdentity(char16_t letter) {
    const std::u16string root = rootOf(letter);
    if (!isDriveLetter(letter))
        return failure(ERROR_INVALID_DRIVE, root);
    // Asked first so that an absent drive or one without media fails uniformly with
    // ERROR_NOT_READY, not with whatever code the volume query leaves.
    if (!IsReady(letter))
        return failure(ERROR_NOT_READY, root);
    NoDiskPrompts quiet;
    DWORD serial = 0;
    if (!GetVolumeInformationW(wide(root), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return failure(GetLastError(), root);
    wchar_t text[32];
    // Both halves are padded with zeros to four digits: 0x1A2B000F becomes "serial 1A2B-000F".
    std::swprintf(text, 32, L"serial %04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
    return fromWide(text, std::wcslen(text));
}

std::u16string VolumeLabel(char16_t letter) {
    if (!isDriveLetter(letter) || !IsReady(letter))
        return {};
    NoDiskPrompts quiet;
    wchar_t label[MAX_PATH + 1] = {};
    // A failed query and a volume without a label both give an empty string, so callers cannot
    // tell them apart.
    if (!GetVolumeInformationW(wide(rootOf(letter)), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                               nullptr, 0))
        return {};
    return fromWide(label, std::wcslen(label));
}

} // namespace tl::win32
