// Timing and memory figures shared by the benchmark's rows.
#pragma once

#include <functional>
#include <vector>

namespace tl::bench {

// How long `work` takes, in seconds of the steady clock.
double Seconds(const std::function<void()>& work);
// The shortest of `repeats` runs of `work` (at least one), to keep the machine's noise out of
// the ratios.
double Best(int repeats, const std::function<void()>& work);
double Median(std::vector<double> values);
double Smallest(const std::vector<double>& values);

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), 0 when it is not there.
long StatusKiB(const char* field);

// The cores this process may run on (its affinity, as taskset sets it), at least one.
unsigned CoresOfThisProcess();

} // namespace tl::bench
