// Shell commands for the benchmark's end-to-end rows.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tl::bench {

// Ctrl-C or SIGTERM while a row runs: the rows unwind, so that every folder, mount and loop
// device they made is removed.
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

// Makes SIGINT and SIGTERM set a flag that `Sh` and `CheckInterrupted` turn into Interrupted.
void CatchInterrupts();
void CheckInterrupted();

// The text in single quotes for the shell.
std::string Quoted(const std::string& text);
std::string Quoted(const std::filesystem::path& path);

// Runs a command through the shell and gives its exit code. std::system ignores SIGINT while
// it waits, so a child ended by one (or by SIGTERM) throws Interrupted here.
int Sh(const std::string& command);
// The same with standard error and output to `log`; gives the exit code and, when it is not 0,
// the first lines of the log in `problem`.
int ShLogged(const std::string& command, const std::filesystem::path& log, std::string& problem);

} // namespace tl::bench
