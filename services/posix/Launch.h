// Starting another program without a shell and without waiting for it.
#pragma once

#include <string>
#include <vector>

namespace tl::posix {

// Starts the program argv[0], looked up in PATH, with the arguments `argv`. It runs on its own:
// this process neither waits for it nor leaves a zombie behind when it ends. Gives 0 when the
// program was started, or the errno value of the failure (ENOENT when it is not installed).
int StartDetached(const std::vector<std::string>& argv);

} // namespace tl::posix
