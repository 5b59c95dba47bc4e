// How large a converted file will be, before it is converted: what a selection charges.
#pragma once

#include "convert/ConversionSettings.h"

#include <cstdint>

namespace tl {

// The bytes a source of `durationMs` takes once converted with `settings`: the audio at the
// target's bitrate plus the container's framing and the tags (`tagBytes`, the text tags'
// size) and, when the settings carry it, the cover (`coverBytes`, its size in the source;
// scaled down, at most what its pixels take; in base64 for Opus). Over rather than under for a
// constant bitrate; for VBR at the quality's nominal bitrate.
int64_t EstimatedSize(int64_t durationMs, const ConversionSettings& settings, int64_t tagBytes,
                      int64_t coverBytes = 0);

} // namespace tl
