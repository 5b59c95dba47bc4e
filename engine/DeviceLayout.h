// Where on the device a selected library file lands: side by side in the device folder, or, for
// a profile that keeps folders, in a subfolder of it that the program makes.
#pragma once

#include "engine/RunState.h"
#include "settings/ProfileOptions.h"

#include <string>
#include <string_view>

namespace tl {

// The longest folder name, and the longest subfolder path below the device folder, that the
// program makes, in UTF-16 units: well within what FAT, exFAT and NTFS take (255 a name), so
// that the device folder's own path and a song's name still fit beside them.
inline constexpr size_t kMaxFolderNameUnits = 96;
inline constexpr size_t kMaxFolderPathUnits = 192;
// The names of a folder whose own name has nothing left that a device can hold.
inline constexpr std::u16string_view kUnknownAlbumFolder = u"Unknown Album";
inline constexpr std::u16string_view kUnknownFolder = u"Unknown Folder";

// `name` as one folder name that FAT, exFAT and NTFS all take, the same on every device:
// \ / : * ? " < > |, control characters and lone surrogates become "_"; spaces at either end
// and dots at the end go; a name the system keeps for a device (CON, NUL, COM1, LPT1, "CON.x"
// ...) gets "_" after its stem; a name is cut to kMaxFolderNameUnits. A name with nothing left
// ("", ".", "..", "?" is "_" and stays) is `fallback`.
std::u16string SafeFolderName(std::u16string_view name, std::u16string_view fallback);
// Each backslash-separated part of `path` made safe; empty parts go, and the deeper parts that
// would take the whole past kMaxFolderPathUnits are left out.
std::u16string SafeFolderPath(std::u16string_view path, std::u16string_view fallback);

// The folder inside an album's folder that holds the files of disc `disc` (0, no disc, being the
// first) when the album needs one: "Disc 1", "Disc 2" ...
std::u16string DiscFolderName(int16_t disc);

// Notes in run.DiscFolders which tagged albums land a folder per disc inside their own: those
// of which two files (of run.LibFiles) have the same bare name, as a device that ignores case
// (`ignoreCase`) or not compares names, so that in one folder one would land on the other. The
// whole album counts, whichever of its files a draw takes, so that its folders stay the same
// from one refill to the next. Empty unless `options` keep folders and fill with whole albums.
void NoteDiscFolders(RunState& run, const ProfileOptions& options, bool ignoreCase);

// The subfolder of the device folder that library file `file` (an index of run.LibFiles) lands
// in, relative to the device folder with backslashes between its parts; "" for the device
// folder itself. Without keepFolders always "". With it: for whole albums, the album's name
// ("Artist - Album" from run.AlbumTags, or for an untagged album its library folder's path),
// and inside it the disc's folder for an album that run.DiscFolders marks;
// for songs, the file's folder relative to the library folder. Every part is made safe for the
// device (SafeFolderName). The copy may still land beside a folder of this name that the user
// made, under another name: the sync decides that from the device (see DeviceFolders.h).
std::u16string DeviceSubfolder(const RunState& run, const ProfileOptions& options, size_t file);

} // namespace tl
