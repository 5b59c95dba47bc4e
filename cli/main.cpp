// tumbleload-cli: refills the devices without the windows, once or whenever one is connected.
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Refill.h"
#include "cli/Watch.h"
#include "services/Services.h"
#include "services/Terminal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
    stopRequested = true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tl::cli;
    // Set back however the program ends: the console is the shell's.
    const tl::ConsoleSession console;
    const std::vector<std::string> args = tl::ProgramArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& a : args)
        pointers.push_back(a.c_str());
    const Parsed parsed = ParseCommandLine(static_cast<int>(pointers.size()), pointers.data());
    if (!parsed.options) {
        std::fputs(parsed.text.c_str(), parsed.textIsError ? stderr : stdout);
        return parsed.exitCode;
    }
    // A command that only reads has services that write nothing below them either.
    auto services = tl::CreatePlatformServices(
        OnlyReads(*parsed.options) ? tl::PlatformUse::OnlyReads : tl::PlatformUse::Changes);
    if (!services) {
        std::fprintf(stderr, "tumbleload-cli: %s\n",
                     tl::Utf16ToUtf8(services.error().message).c_str());
        return ExitBadInput;
    }
    const Streams streams{stdout, stderr, tl::IsTerminal(stdout),
                          [] { return tl::TerminalColumns(stdout); }};
    if (parsed.options->watch) {
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        return WatchCommand(*parsed.options, *services.value(), streams, stopRequested);
    }
    return RunCommand(*parsed.options, *services.value(), streams);
}
