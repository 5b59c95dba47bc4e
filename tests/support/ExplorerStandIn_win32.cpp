// Stands in for explorer.exe in the test of OpenExplorer: it writes its command line beside
// itself, says that it started, and stays until the test lets it go.
#include <cstdio>
#include <string>
#include <windows.h>

int main() {
    wchar_t module[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring record(module, size);
    record.erase(record.rfind(L'\\') + 1);
    record += L"command-line.txt";
    if (FILE* out = _wfopen(record.c_str(), L"wb")) {
        const wchar_t* line = GetCommandLineW();
        std::fwrite(line, sizeof(wchar_t), wcslen(line), out);
        std::fclose(out);
    }
    HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"tumbleload-explorer-started");
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, L"tumbleload-explorer-release");
    HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"tumbleload-explorer-done");
    if (started)
        SetEvent(started);
    // A minute at most, so that a failed test leaves nothing running for long.
    if (release)
        WaitForSingleObject(release, 60 * 1000);
    if (done)
        SetEvent(done);
    return 0;
}
