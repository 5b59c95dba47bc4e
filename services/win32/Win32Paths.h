// Path rules of the Win32 backend that need no system call, kept apart so that tests can
// reach them directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tl::win32 {

// True for a path of drive form: a letter, a colon and a backslash, as in E:\ or E:\Music.
// Relative, drive-relative (E:Music), UNC and device paths are not of drive form.
bool IsDrivePath(std::u16string_view path);

// The folder of a module's full path, without a trailing backslash except at a drive root:
// C:\Apps\tumbleload.exe gives C:\Apps, C:\tumbleload.exe gives C:\. A "\\?\" prefix, which
// the system gives for long paths, is dropped.
std::u16string FolderOfModule(std::u16string_view modulePath);

// A path that a file manager dropped (UTF-8, forward or back slashes, as Qt's toLocalFile gives
// it) in the program's form: the slashes turned into backslashes, nothing else changed. A bare
// drive (E: or E:/) becomes its root. Nothing for a path without a drive letter (UNC shares,
// relative paths).
std::optional<std::u16string> ProgramPathOfNative(std::string_view native);

// The last name of a path: a.mp3 for E:\Music\a.mp3; empty when the path ends in a backslash.
std::u16string_view LastName(std::u16string_view path);

} // namespace tl::win32
