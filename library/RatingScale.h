// The ratings that players write into tags, each on its own scale, as 0 to 5 stars.
//
// ID3v2 POPM (0..255): 0 is "unknown" and gives no rating; otherwise the ranges around the
// values that Windows Media Player and most taggers write for 1..5 stars (1, 64, 128, 196, 255):
// 1..31 one star, 32..95 two, 96..159 three, 160..223 four, 224..255 five.
// Vorbis comment RATING (FLAC, Ogg Vorbis, Opus), ID3v2 TXXX RATING: a number on a scale of
// 0..5 or 0..100; a value of 5 or less is taken as stars (rounded to the nearest), a larger one
// as a percentage. The writers of percentages use 20 per star, so 1..5 percent (a fifth of a
// star at most) would be mistaken for stars; none writes such values.
// FMPS_RATING (0.0..1.0, Vorbis comment or ID3v2 TXXX): a fraction of five stars.
// MP4 `rate` (0..100): 0 is iTunes' "not rated"; otherwise a percentage.
// A percentage or fraction gives the stars it reaches, rounding up: 20 and 100 are one and
// five stars, 30 (a half star over one) is two. An explicit 0 on the 0..5 and 0..100 scales of
// RATING and on FMPS_RATING is zero stars.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tl {

// Stars from a POPM rating byte (kUnrated for 0).
int8_t StarsFromPopularimeter(int rating);
// Stars from a RATING text; nothing for a text that is no number in 0..100.
std::optional<int8_t> StarsFromRatingText(std::u16string_view text);
// Stars from an FMPS_RATING text; nothing for a text that is no number in 0..1.
std::optional<int8_t> StarsFromFmpsText(std::u16string_view text);
// Stars from an MP4 rate (kUnrated for 0 and for a value out of 0..100).
int8_t StarsFromMp4Rate(int rate);

} // namespace tl
