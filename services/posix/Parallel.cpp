// Pieces of work pulled by a few threads from one counter.
#include "services/posix/Parallel.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace tl::posix {

void ForEachPiece(size_t pieces, unsigned threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    const auto pull = [&] {
        for (size_t p = next.fetch_add(1); p < pieces; p = next.fetch_add(1))
            work(p);
    };
    const size_t wanted = std::min<size_t>(threads, pieces);
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(wanted > 1 ? wanted - 1 : 0);
        for (size_t t = 1; t < wanted; ++t)
            helpers.emplace_back(pull);
    } catch (const std::system_error&) {
        // The system has no more threads to give: those started, and this one, do it all.
    } catch (const std::bad_alloc&) {
    }
    pull();
    for (std::thread& helper : helpers)
        helper.join();
}

unsigned UsefulThreads(unsigned limit) {
    return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(1u, limit));
}

} // namespace tl::posix
