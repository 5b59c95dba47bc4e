// The executable's path, the explorer, and shortcuts through COM and the shell.
#include "services/win32/Win32Shell.h"

#include "base/Shortcut.h"
#include "services/win32/Win32FileIo.h"
#include "services/win32/Win32Native.h"

#include <optional>
#include <shlobj.h>
#include <shobjidl.h>

namespace tl::win32 {

namespace {

constexpr size_t shortcutLimit = 1 << 20;

// COM for one call on this thread. A thread that already chose another apartment (Qt's user
// interface thread does) can still create the link object, so that is not a failure.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

template <class T> class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (m_object)
            m_object->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return m_object; }
    void** out() { return reinterpret_cast<void**>(&m_object); }

private:
    T* m_object = nullptr;
};

// The shortcut's target through the shell, read from its ID list: SHGetPathFromIDListEx gives
// the Unicode names stored there, where the link's ANSI path would depend on the code page.
std::optional<std::u16string> shellShortcutTarget(const std::u16string& native) {
    ComScope com;
    if (!com.usable())
        return std::nullopt;
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out())))
        return std::nullopt;
    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())) ||
        FAILED(file->Load(wide(native), STGM_READ)))
        return std::nullopt;
    PIDLIST_ABSOLUTE list = nullptr;
    if (link->GetIDList(&list) != S_OK || !list)
        return std::nullopt;
    std::u16string target(32768, u'\0');
    const BOOL found = SHGetPathFromIDListEx(list, reinterpret_cast<wchar_t*>(target.data()),
                                             static_cast<DWORD>(target.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(list);
    if (!found)
        return std::nullopt;
    target.resize(target.find(u'\0'));
    if (target.empty())
        return std::nullopt;
    return target;
}

// The folder named by WINDIR, or the system's Windows folder when the variable is not set.
std::u16string windowsFolder() {
    std::u16string folder(MAX_PATH, u'\0');
    DWORD size = GetEnvironmentVariableW(L"WINDIR", reinterpret_cast<wchar_t*>(folder.data()),
                                         static_cast<DWORD>(folder.size()));
    if (size >= folder.size()) {
        folder.resize(size);
        size = GetEnvironmentVariableW(L"WINDIR", reinterpret_cast<wchar_t*>(folder.data()),
                                       static_cast<DWORD>(folder.size()));
    }
    if (size == 0 || size >= folder.size()) {
        folder.assign(MAX_PATH, u'\0');
        size = GetWindowsDirectoryW(reinterpret_cast<wchar_t*>(folder.data()), MAX_PATH);
        if (size == 0 || size >= MAX_PATH)
            return {};
    }
    folder.resize(size);
    if (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    return folder;
}

} // namespace

std::u16string modulePath() {
    std::u16string buffer(MAX_PATH, u'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(buffer.data()),
                                              static_cast<DWORD>(buffer.size()));
        if (size == 0)
            return {};
        if (size < buffer.size()) {
            buffer.resize(size);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

Status OpenExplorer() {
    const std::u16string folder = windowsFolder();
    if (folder.empty())
        return failure(ERROR_PATH_NOT_FOUND, u"WINDIR");
    const std::u16string program = folder + u"\\explorer.exe";
    // The program is named on its own so that nothing searches for it or parses the line;
    // the command line only repeats its name, quoted for a folder with blanks.
    std::u16string commandLine = u"\"" + program + u"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(wide(program), reinterpret_cast<wchar_t*>(commandLine.data()), nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return failure(GetLastError(), program);
    // The explorer window may take the focus from this program's window.
    AllowSetForegroundWindow(process.dwProcessId);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

Result<std::u16string> ShortcutTarget(const std::u16string& path, bool shellShortcuts) {
    NoDiskPrompts quiet;
    auto native = nativeOf(path);
    if (!native)
        return native.error();
    if (shellShortcuts) {
        if (auto target = shellShortcutTarget(native.value()))
            return *target;
    }
    // The shell could not read it (no COM, a damaged file, a target without a file-system
    // path): the file's own parts may still name the target.
    auto bytes = readWhole(path, shortcutLimit);
    if (!bytes)
        return bytes.error();
    return ReadShortcutFile(path, bytes.value());
}

} // namespace tl::win32
