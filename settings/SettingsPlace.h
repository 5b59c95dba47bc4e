// Where the program keeps its settings: beside itself when it is portable (a zip unpacked in the
// user's folders, a build tree), otherwise in the user's own folders, as installed programs do.
#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>

namespace tl {

class Services;

struct SettingsPlace {
    std::u16string iniPath;  // the settings file; its options file lies beside it
    std::u16string lockPath; // the lock held while a program runs on the settings
    std::u16string wakePath; // where a second start asks the running program to the front
    bool portable = true;
    // The library index, a cache the program can make again: beside the settings when
    // portable, in the user's folder for caches when installed (beside the settings where the
    // system has none).
    std::u16string libraryIndex;
    // The folder of converted files kept for later refills, a cache too, placed as the index.
    std::u16string convertedCache;
};

// The name of the library index's file, a program's own name for IsPortableFolder.
inline constexpr std::u16string_view LibraryIndexName = u"tumbleload-library.sqlite";
// The converted files' folder: its name beside the settings file, and in the user's folder for
// caches (which is the program's own already).
inline constexpr std::u16string_view ConvertedBesideName = u"tumbleload-converted";
inline constexpr std::u16string_view ConvertedCacheName = u"converted";

// The settings file `iniPath` with its lock, wake file and library index beside it.
SettingsPlace PlaceBeside(const std::u16string& iniPath);

// True when a copy of the program in `folder` keeps its files there: `folder` holds a
// tumbleload.ini (of any kind), or it is writable, is not an installation's bin folder, holds no
// uninstaller (an .exe whose name holds "unins") and nothing but Tumbleload's own files (named
// tumbleload...), the libraries
// (*.dll), Qt's plugin folders, documents and notices (README*, LICENSE*, NOTICE*, COPYING*,
// licenses) that the Windows zip lays out beside them, and a build's output (CMakeFiles,
// cmake_install.cmake, CTestTestfile.cmake, Makefile, build.ninja, *_autogen, qrc_*, *.a, *.qm,
// *.qrc, *.o, *.obj, *.pdb).
bool IsPortableFolder(Services& services, const std::u16string& folder);

// The folder of the windows' program, by which both front ends find their settings: the
// executable's folder, or for the command line of a build tree (<build>/cli beside a
// <build>/windows that holds the windows' program, with <build>/CMakeCache.txt) that folder.
std::u16string ProgramFolder(Services& services);

// The place of the settings by the rule both front ends follow: PlaceBeside the program's
// tumbleload.ini when the program's folder is portable; otherwise tumbleload.ini in the user's
// folder for settings, its lock and wake file in the user's runtime folder where the system has
// one (else beside it). Where no drive holds the user's folder, the program stays portable.
// Creates nothing but, for an installed program, the runtime folder (UserRuntimeFolder).
SettingsPlace FindSettingsPlace(Services& services);

// The place of a settings file named by the user: beside it, unless it is the installed place's
// own file (its folder the same folder by identity), which keeps the installed place's lock so
// that every program on that file meets at the same lock.
SettingsPlace PlaceOfNamedFile(Services& services, const std::u16string& iniPath);

// Makes the folders of an installed place: the settings folder when `makeSettingsFolder`, and
// the runtime folder, whose failure moves the lock and wake file beside the settings. An Error
// that names the folder when the settings folder cannot be made (nothing else is changed).
Status PrepareSettingsPlace(Services& services, SettingsPlace& place, bool makeSettingsFolder);

} // namespace tl
