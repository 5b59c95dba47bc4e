// A fresh start proposes the desktop's music folder and the first removable drive.
#include "Drives.h"
#include "windows/Program.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "PosixFiles.h"

namespace tl {
namespace {

TEST(FirstRunFolders, TheDesktopsMusicFolderAndTheFirstRemovableDrive) {
    test::Drives drives{{{'C', 2}, {'D', 2}, {'E', 1, false}, {'F', 1}}};
    const auto home = drives.root('C') / "home/me";
    test::ScopedEnv homeVariable("HOME", home.string());
    test::ScopedEnv config("XDG_CONFIG_HOME", (home / ".config").string());

    // No music folder yet: the program's folder stays the library.
    EXPECT_EQ(DesktopFirstRunFolders(drives.services()).library, u"");
    drives.temp().makeFolder("drive-C/home/me/Music");
    const FirstRunFolders proposed = DesktopFirstRunFolders(drives.services());
    EXPECT_EQ(proposed.library, u"C:\\home\\me\\Music");
    // E: is removable but has no medium in it.
    EXPECT_EQ(proposed.device, u"F:\\");

    // The folder that xdg-user-dirs names.
    drives.temp().makeFolder("drive-C/home/me/Musik");
    drives.temp().writeFile("drive-C/home/me/.config/user-dirs.dirs",
                            "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    EXPECT_EQ(DesktopFirstRunFolders(drives.services()).library, u"C:\\home\\me\\Musik");
}

} // namespace
} // namespace tl
#endif
