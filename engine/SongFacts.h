// What the draws know of a library file beyond its name and size, taken from the library index
// for a profile whose options need the songs' tags.
#pragma once

#include <cstdint>

namespace tl {

// The albumTag of a file whose facts are not known yet.
inline constexpr int32_t kNotRefreshed = -2;

struct SongFacts {
    // The file's album by its album artist and album tags: an index into RunState::AlbumTags,
    // or -1 when the file has no album tag (its album is then its library folder).
    int32_t albumTag = -1;
    int16_t disc = 0;        // 0 when not tagged
    int16_t track = 0;       // 0 when not tagged
    int8_t stars = -1;       // 0..5, -1 unrated
    int32_t durationMs = 0;  // 0 when not known
    bool lossless = false;   // its coding keeps every sample
    uint32_t coverBytes = 0; // the cover a conversion carries, 0 without one
};

} // namespace tl
