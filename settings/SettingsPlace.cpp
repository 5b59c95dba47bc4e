// The rule that decides between a portable and an installed program's settings.
#include "settings/SettingsPlace.h"

#include "base/Text.h"
#include "services/Services.h"
#include "settings/MainC.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tl {

namespace {

// Kept in lower case because PlaceOfNamedFile compares it with a name that has already been
// through lower().
constexpr std::u16string_view iniName = u"tumbleload.ini";

// Folds only A to Z, so the result depends on no locale: "ReadMe.TXT" becomes "readme.txt" and "É"
// stays as it is. Whatever is compared with the result has to be in lower case itself.
std::u16string lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// substr shortens the count to what `text` holds, so a text shorter than `head` just compares
// unequal.
bool startsWith(std::u16string_view text, std::u16string_view head) {
    return text.substr(0, head.size()) == head;
}

// The length is checked first because the subtraction would wrap for a shorter text and substr
// would throw.
bool endsWith(std::u16string_view text, std::u16string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::u16string join(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    return path + std::u16string(name);
}

// The last name of a folder path, and the folder above it (empty for a drive root).
std::u16string lastName(const std::u16string& folder) {
    const size_t last = folder.rfind(u'\\');
    return last == std::u16string::npos ? folder : folder.substr(last + 1);
}

std::u16string parentOf(const std::u16string& folder) {
    const size_t last = folder.rfind(u'\\');
    // The empty result ends the climb in makeFolders: a drive root ends in its own backslash, and
    // a bare name has no folder above it.
    if (last == std::u16string::npos || last + 1 == folder.size())
        return {};
    // A backslash at index 2 belongs to the drive root, so "C:\Music" gives "C:\" and not "C:",
    // which Windows takes as the drive's current folder. "C:\Music\A" gives "C:\Music".
    return last == 2 ? folder.substr(0, 3) : folder.substr(0, last);
}

// A name that a copy of Tumbleload, its zip or its build puts into the program's folder.
bool isOwnName(const std::u16string& name) {
    static constexpr std::array<std::u16string_view, 13> exact = {
        u"cmakefiles",  u"cmake_install.cmake", u"ctesttestfile.cmake", u"makefile",
        u"build.ninja", u".ninja_deps",         u".ninja_log",          u"platforms",
        u"styles",      u"imageformats",        u"iconengines",         u"translations",
        u"qt.conf"};
    // The program, its files, Qt's libraries, generated sources and the documents and
    // notices that come with it.
    static constexpr std::array<std::u16string_view, 10> heads = {
        u"tumbleload", u".tumbleload", u"qt6",    u"qrc_",    u"readme",
        u"license",    u"licence",     u"notice", u"copying", u"third-party"};
    // The size of each array has to match its entries. A spare slot here or in `heads` would be an
    // empty text, which fits every name, and any folder's files would then pass as the program's
    // own.
    static constexpr std::array<std::u16string_view, 8> tails = {
        u"_autogen", u".a", u".qm", u".qrc", u".o", u".obj", u".pdb", u".dll"};
    const std::u16string n = lower(name);
    return std::find(exact.begin(), exact.end(), n) != exact.end() ||
           std::any_of(heads.begin(), heads.end(),
                       [&](std::u16string_view h) { return startsWith(n, h); }) ||
           std::any_of(tails.begin(), tails.end(),
                       [&](std::u16string_view t) { return endsWith(n, t); });
}

// An installer's uninstaller marks the folder as an installation.
bool isUninstaller(const std::u16string& name) {
    const std::u16string n = lower(name);
    return n.find(u"unins") != std::u16string::npos && endsWith(n, u".exe");
}

bool sameFolder(Services& services, const std::u16string& a, const std::u16string& b) {
    // Equal spellings match without a lookup, so they match even where FolderIdentity fails.
    // Below, a failure on either side means different folders.
    if (a == b)
        return true;
    auto ia = services.FolderIdentity(a);
    auto ib = services.FolderIdentity(b);
    return ia && ib && ia.value() == ib.value();
}

// Climbs to the nearest existing folder and creates the missing ones on the way back: with only
// "C:\" present, "C:\A\B" makes "C:\A" first. The first failure stops it and leaves the folders
// already made.
Status makeFolders(Services& services, const std::u16string& folder) {
    if (services.IsFolder(folder))
        return {};
    const std::u16string parent = parentOf(folder);
    if (parent.empty())
        return Error{std::make_error_code(std::errc::no_such_file_or_directory),
                     folder + u": the drive is not there"};
    if (Status s = makeFolders(services, parent); !s)
        return s;
    return services.MakeFolder(folder);
}

} // namespace

SettingsPlace PlaceBeside(const std::u16string& iniPath) {
    return {iniPath,
            LockFilePath(iniPath),
            WakeFilePath(iniPath),
            true,
            join(SettingsFolder(iniPath), LibraryIndexName),
            join(SettingsFolder(iniPath), ConvertedBesideName)};
}

bool IsPortableFolder(Services& services, const std::u16string& folder) {
    // Asked before the other tests, so an existing file keeps the folder portable even when it is
    // named bin or cannot be written.
    if (services.EntryExists(join(folder, iniName), true))
        return true;
    if (lower(lastName(folder)) == u"bin" || !services.CanWriteFolder(folder))
        return false;
    auto names = services.ListFolder(folder, true);
    if (!names)
        return false;
    for (const std::u16string& path : names.value()) {
        const std::u16string name = lastName(path);
        if (name == u"." || name == u"..")
            continue; // a listing with folders names the folder and its parent too
        // The uninstaller needs its own test: "tumbleload-uninstall.exe" would pass isOwnName by
        // its first letters.
        if (isUninstaller(name) || !isOwnName(name))
            return false;
    }
    return true;
}

std::u16string ProgramFolder(Services& services) {
    const std::u16string app = services.AppFolder();
    if (lower(lastName(app)) != u"cli")
        return app;
    const std::u16string build = parentOf(app);
    // A folder named cli is not enough; without the CMake cache above it, the executable's own
    // folder stands.
    if (build.empty() || !services.EntryExists(join(build, u"CMakeCache.txt"), false))
        return app;
    const std::u16string windows = join(build, u"windows");
    if (services.EntryExists(join(windows, u"tumbleload"), false) ||
        services.EntryExists(join(windows, u"tumbleload.exe"), false))
        return windows;
    return app;
}

SettingsPlace FindSettingsPlace(Services& services) {
    const std::u16string program = ProgramFolder(services);
    // Spelled as start-up always spelled it (a drive root gives two backslashes).
    const std::u16string beside = program + u"\\tumbleload.ini";
    if (IsPortableFolder(services, program))
        return PlaceBeside(beside);
    auto folder = services.UserSettingsFolder();
    if (!folder)
        return PlaceBeside(beside);
    // Reached only for an installed program, because asking for the runtime folder may create it.
    const std::u16string lockFolder = services.UserRuntimeFolder().value_or(folder.value());
    const std::u16string cacheFolder = services.UserCacheFolder().valueOr(folder.value());
    return {join(folder.value(), iniName),
            join(lockFolder, u"tumbleload.ini.lock"),
            join(lockFolder, u"tumbleload.ini.wake"),
            false,
            join(cacheFolder, LibraryIndexName),
            join(cacheFolder, ConvertedCacheName)};
}

SettingsPlace PlaceOfNamedFile(Services& services, const std::u16string& iniPath) {
    const SettingsPlace found = FindSettingsPlace(services);
    // The name is compared without case and before the folders, so identities are looked up only
    // for a file that could be the installed one. The result keeps the user's spelling of the path
    // but takes the shared lock, wake file and caches.
    if (!found.portable && lower(lastName(iniPath)) == iniName &&
        sameFolder(services, SettingsFolder(iniPath), SettingsFolder(found.iniPath)))
        return {iniPath, found.lockPath,     found.wakePath,
                false,   found.libraryIndex, found.convertedCache};
    return PlaceBeside(iniPath);
}

Status PrepareSettingsPlace(Services& services, SettingsPlace& place, bool makeSettingsFolder) {
    if (place.portable)
        return {};
    const std::u16string settingsFolder = SettingsFolder(place.iniPath);
    if (makeSettingsFolder) {
        if (Status s = makeFolders(services, settingsFolder); !s)
            return Error{s.error().code,
                         u"The folder for Tumbleload's settings, " +
                             services.NativePathText(settingsFolder).value_or(settingsFolder) +
                             u", cannot be created: " + s.error().message};
    }
    // The lock's folder is made even when `makeSettingsFolder` is false, unless it is the settings
    // folder itself. Lock and wake file move together, so that programs find both in one place.
    const std::u16string lockFolder = SettingsFolder(place.lockPath);
    if (lockFolder != settingsFolder && !makeFolders(services, lockFolder)) {
        place.lockPath = LockFilePath(place.iniPath);
        place.wakePath = WakeFilePath(place.iniPath);
    }
    return {};
}

} // namespace tl
