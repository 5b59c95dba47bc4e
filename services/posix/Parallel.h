// Work shared out among a few threads for the length of one call.
#pragma once

#include <cstddef>
#include <functional>

namespace tl::posix {

// Calls work(0) .. work(pieces - 1), each once, on at most `threads` threads (the calling one
// among them), and returns when all are done. Threads that the system cannot start leave their
// share to the others, down to the calling thread alone. `work` must be safe to call at once
// on different pieces.
void ForEachPiece(size_t pieces, unsigned threads, const std::function<void(size_t)>& work);

// The threads worth using on this machine, at most `limit`.
unsigned UsefulThreads(unsigned limit);

} // namespace tl::posix
