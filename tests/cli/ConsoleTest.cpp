// The command line in a Windows console: /? is the help, and the console's code page, which the
// program sets to UTF-8 for its output, is the shell's again once the program has ended.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tl::cli {
namespace {

Parsed Parse(const char* argument) {
    const char* argv[] = {"tumbleload-cli", argument};
    return ParseCommandLine(2, argv);
}

TEST(CliConsole, SlashQuestionMarkIsTheHelpOnWindowsOnly) {
    const Parsed help = Parse("--help");
    ASSERT_FALSE(help.options);
    const Parsed asked = Parse("/?");
    EXPECT_FALSE(asked.options);
#ifdef _WIN32
    EXPECT_EQ(asked.exitCode, ExitDone);
    EXPECT_FALSE(asked.textIsError);
    EXPECT_EQ(asked.text, help.text);
#else
    // Elsewhere it is a stray argument, as any other.
    EXPECT_EQ(asked.exitCode, ExitBadInput);
    EXPECT_TRUE(asked.textIsError);
#endif
}

#ifdef _WIN32
// The program beside this test's folder: <build>\tests\cli\test.exe,
// <build>\cli\tumbleload-cli.exe.
std::wstring CliProgram() {
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring path(own, length);
    for (int up = 0; up < 3; ++up)
        path.resize(path.rfind(L'\\'));
    return path + L"\\cli\\tumbleload-cli.exe";
}

// Runs the program in this console and gives its exit code, or -1 when it could not start.
long RunInThisConsole(const std::wstring& arguments) {
    std::wstring line = L"\"" + CliProgram() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

TEST(CliConsole, TheConsolesCodePageIsTheShellsAgainAfterTheProgram) {
    // The run on a pseudo-terminal under Wine must have a console (tests/cli/CMakeLists.txt).
    const bool mustHaveConsole =
        GetEnvironmentVariableW(L"TUMBLELOAD_CONSOLE_EXPECTED", nullptr, 0);
    // A test run on pipes has no console: it gets one of its own, which the program shares.
    if (GetConsoleOutputCP() == 0 && (FreeConsole(), !AllocConsole())) {
        ASSERT_FALSE(mustHaveConsole) << "no console (error " << GetLastError() << ")";
        GTEST_SKIP() << "no console can be had here (error " << GetLastError() << ")";
    }
    const UINT before = GetConsoleOutputCP();
    if (before == 0) {
        ASSERT_FALSE(mustHaveConsole) << "the console tells no code page";
        // Wine 8 gives a program on pipes, with no terminal, a console that is not whole:
        // AllocConsole succeeds, yet GetConsoleOutputCP answers 0. On a terminal it is whole.
        GTEST_SKIP() << "the console tells no code page (Wine's console of a program without a "
                        "terminal; the test runs again on a pseudo-terminal)";
    }
    // A shell's code page that is not UTF-8, as a Japanese or Western Windows has.
    ASSERT_TRUE(SetConsoleOutputCP(437));
    for (const wchar_t* arguments : {L"--version", L"/?", L"--no-such-option"}) {
        SCOPED_TRACE(std::string(arguments, arguments + wcslen(arguments)));
        const long code = RunInThisConsole(arguments);
        ASSERT_NE(code, -1) << "tumbleload-cli.exe did not start";
        EXPECT_EQ(GetConsoleOutputCP(), 437u);
    }
    SetConsoleOutputCP(before);
}
#endif

} // namespace
} // namespace tl::cli
