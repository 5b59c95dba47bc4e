// Timing and memory figures shared by the benchmark's rows.
#include "Measure.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>

namespace tl::bench {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(int repeats, const std::function<void()>& work) {
    // Larger than any real time, so the first run replaces it.
    double b = 1e300;
    for (int i = 0; i < std::max(1, repeats); ++i)
        b = std::min(b, Seconds(work));
    return b;
}

// Takes a copy, because sorting would reorder the caller's values.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5. An odd count
    // takes the middle one.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Smallest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Matches `field` as a prefix of the line, so it should include the colon. atol then skips the
// padding and stops at the unit: "VmRSS:   1234 kB" gives 1234.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return 0;
}

unsigned CoresOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity can't be read, all hardware threads count; hardware_concurrency may itself
    // return 0, hence the floor of one.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(CPU_COUNT(&set));
}

} // namespace tl::bench
