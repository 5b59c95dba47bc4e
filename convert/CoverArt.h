// The source's front cover, scaled down for small players, and its forms in each container.
#pragma once

#include "convert/FFmpegParts.h"

#include <optional>
#include <string>

namespace tl::convert {

struct CoverImage {
    std::string bytes; // the image file: JPEG or PNG
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
};

// The front cover among the source's attached pictures ("Cover (front)" where one says so,
// else the first), nothing when it has none.
std::optional<CoverImage> FrontCover(const AVFormatContext& input);

// The cover fitted into `pixels` x `pixels` (aspect kept) as a JPEG; one that fits already is
// given back as it is. Nothing when it cannot be decoded or encoded: the file goes without.
std::optional<CoverImage> FitCover(CoverImage cover, int pixels);

// The FLAC picture block of the cover in base64: Ogg's METADATA_BLOCK_PICTURE comment.
std::string PictureComment(const CoverImage& cover);

} // namespace tl::convert
