// Pictures embedded into a test source in its format's own way, with TagLib: ID3v2 APIC frames
// (MP3, WAV, AIFF), FLAC picture blocks, Ogg's METADATA_BLOCK_PICTURE, MP4 `covr`, APE items.
#pragma once

#include "ConvertAudio.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

struct EmbeddedPicture {
    int type = 3; // the ID3v2 / FLAC picture type: 3 the front cover, 4 the back, 0 other
    std::string mime = "image/jpeg";
    std::string bytes;
};

// Adds `pictures`, in their order, to the file at `path` in `format` (an MP4 file's pictures
// carry no type); false when TagLib cannot save it.
bool EmbedPictures(const std::filesystem::path& path, SourceFormat format,
                   const std::vector<EmbeddedPicture>& pictures);

} // namespace tl::test
