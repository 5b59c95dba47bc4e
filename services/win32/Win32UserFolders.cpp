// The user's folder for settings and the test of a folder's writability.
#include "services/win32/Win32UserFolders.h"

#include "base/TemporaryName.h"
#include "services/win32/Win32Native.h"

#include <random>

namespace tl::win32 {

namespace {

// The folder Tumbleload below the one that the environment variable names.
Result<std::u16string> belowVariable(const wchar_t* variable, const std::u16string& what) {
    std::u16string base(32768, u'\0');
    const DWORD size = GetEnvironmentVariableW(variable, reinterpret_cast<wchar_t*>(base.data()),
                                               static_cast<DWORD>(base.size()));
    if (size == 0 || size >= base.size())
        return Error{
            std::error_code(static_cast<int>(ERROR_ENVVAR_NOT_FOUND), std::system_category()),
            what};
    base.resize(size);
    if (base.back() != u'\\')
        base.push_back(u'\\');
    return base + u"Tumbleload";
}

} // namespace

Result<std::u16string> UserSettingsFolder() {
    return belowVariable(L"APPDATA", u"%APPDATA% names no folder for this user's settings");
}

Result<std::u16string> UserCacheFolder() {
    return belowVariable(L"LOCALAPPDATA", u"%LOCALAPPDATA% names no folder for this user's caches");
}

bool CanWriteFolder(const std::u16string& folder) {
    std::random_device random;
    std::u16string probe = folder;
    if (probe.empty() || probe.back() != u'\\')
        probe.push_back(u'\\');
    // The program's temporary pattern: one that outlived a crash is removed like any other.
    probe += MakeTemporaryName((static_cast<uint64_t>(random()) << 32) | random());
    const HANDLE file = CreateFileW(
        wide(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace tl::win32
