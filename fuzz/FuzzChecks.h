// The properties that the fuzz targets check, shared by the fuzzers and by the replay test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tl::fuzz {

// Each check runs one input through the code under test and gives a description of the first
// property that does not hold, or nothing. A memory error is left to the sanitizers.

// Settings file bytes: decoding, LoadSettings over the bytes, and the round trip of what was
// read through EncodeSettings and SaveSettings.
std::optional<std::string> CheckSettingsFile(std::string_view bytes);

// Shortcut (.lnk) file bytes: ReadShortcutTarget gives a usable path or an Error.
std::optional<std::string> CheckShortcut(std::string_view bytes);

// An extension text, a folder and a name, separated by the first two "\n" bytes and read as
// UTF-8 (invalid bytes stand for themselves): ParseExtensions and both forms of
// MatchesExtension.
std::optional<std::string> CheckExtensions(std::string_view bytes);

// A device's history file: DecodeHistory, and EncodeHistory's round trip of what it read;
// then the same bytes read as 16-bit characters (little-endian), names split at U+0000 and
// refills at an empty name, as a history that must come back whole from its file.
std::optional<std::string> CheckHistory(std::string_view bytes);

// A device's folders' records (a profile that keeps folders): DecodeFolderRecords trusts only
// paths that stay below the device folder, each file and folder after a recorded folder of its
// own, and what it read is written and read back the same.
std::optional<std::string> CheckFolderRecords(std::string_view bytes);

// An options file's text for a list of three profiles: DecodeOptions keeps every value in its
// range and gives each profile options, and what it read is written and read back the same.
std::optional<std::string> CheckOptions(std::string_view bytes);

// A letters file (POSIX only): ParseLetters gives volumes that FormatLetters writes and
// ParseLetters reads back the same, or an Error with a message.
std::optional<std::string> CheckLetters(std::string_view bytes);

} // namespace tl::fuzz
