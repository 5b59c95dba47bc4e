// Byte counts in units of 1,024.
#include "base/ByteSize.h"

#include <cstdio>

namespace tl {

std::optional<std::string> ScaledByteText(int64_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::nullopt;
    double value = static_cast<double>(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // 1,048,575 bytes are 1023.999 KB: shown with one decimal that is "1024.0 KB", which reads
    // better as the next unit.
    if (value >= 1023.95 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return std::string(text);
}

} // namespace tl
