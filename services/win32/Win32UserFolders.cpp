// The user's folder for settings and the test of a folder's writability.
#include "services/win32/Win32UserFolders.h"

#include "services/win32/Win32Native.h"

#include <vector>

namespace tl::win32 {

namespace {

// The folder Tumbleload below the one that the environment variable names.
Result<std::u16string> belowVariable(const wchar_t* variable, const std::u16string& what) {
    // Windows limits a variable's value to 32767 characters, so one call with this buffer is
    // enough and no retry loop is needed.
    std::u16string base(32768, u'\0');
    const DWORD size = GetEnvironmentVariableW(variable, reinterpret_cast<wchar_t*>(base.data()),
                                               static_cast<DWORD>(base.size()));
    // Zero stands for an unset or empty variable; a result not below the buffer's size would be
    // the length needed, not the length written. Both become the same error, with `what` as its
    // text.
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

namespace {

// Closes a handle when it goes.
struct HandleOwner {
    HANDLE handle = nullptr;
    ~HandleOwner() {
        if (handle)
            CloseHandle(handle);
    }
};

// A failed query counts as not read-only, which leaves the decision to the access check in
// CanWriteFolder.
bool onReadOnlyVolume(const std::u16string& folder) {
    std::u16string root(MAX_PATH + 1, u'\0');
    if (!GetVolumePathNameW(wide(folder), reinterpret_cast<wchar_t*>(root.data()),
                            static_cast<DWORD>(root.size())))
        return false;
    DWORD flags = 0;
    if (!GetVolumeInformationW(wide(root), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_READ_ONLY_VOLUME) != 0;
}

} // namespace

bool CanWriteFolder(const std::u16string& folder) {
    const DWORD attributes = GetFileAttributesW(wide(folder));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Asked separately because AccessCheck sees only the security descriptor, which can grant
    // writing on a volume that refuses it.
    if (onReadOnlyVolume(folder))
        return false;
    // AccessCheck rejects a descriptor without owner and group, so the DACL alone would not do.
    const SECURITY_INFORMATION asked =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only fills in `size`. A size still zero
    // means that the descriptor cannot be read.
    GetFileSecurityW(wide(folder), asked, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> descriptor(size);
    if (!GetFileSecurityW(wide(folder), asked, descriptor.data(), size, &size))
        return false;
    // AccessCheck takes an impersonation token: this process's own, duplicated.
    HandleOwner process, token;
    // DuplicateToken needs the TOKEN_DUPLICATE right and runs only once the process token is open.
    // Whichever handles were obtained are closed by HandleOwner on every return.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE,
                          &process.handle) ||
        !DuplicateToken(process.handle, SecurityImpersonation, &token.handle))
        return false;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    DWORD wanted = FILE_ADD_FILE;
    // AccessCheck accepts no generic bits in the wanted mask. FILE_ADD_FILE is already a specific
    // right and passes through unchanged.
    MapGenericMask(&wanted, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!AccessCheck(descriptor.data(), token.handle, wanted, &mapping, &privileges,
                     &privilegesSize, &granted, &allowed))
        return false;
    // AccessCheck's return value tells only whether the check ran; the verdict is in `allowed`.
    return allowed != FALSE;
}

} // namespace tl::win32
