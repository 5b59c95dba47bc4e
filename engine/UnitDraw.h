// The draw of a profile that knows its songs: whole albums drawn as units, songs favoured by
// their stars, only songs of at least a rating, copies kept in the device's subfolders.
#pragma once

#include "engine/RunTypes.h"
#include "settings/ProfileOptions.h"

#include <cstdint>

namespace tl {

// A song's draw weight when higher-rated songs are favoured: 1 + its stars, from 1 (no star) to
// 6 (five stars), an unrated song counting as the middle, 2.5 stars, so 3.5. Given doubled, so
// that it is whole: 2 to 12, unrated 7.
int32_t DoubledSongWeight(int8_t stars);

// Whether a song of `stars` (-1 unrated) takes part under "only songs rated at least
// `minRating`" (0: every song). An unrated song counts as the middle, 2.5 stars, as it does for
// the weight: it takes part when the minimum is 1 or 2, not from 3 on.
bool MeetsMinRating(int8_t stars, int8_t minRating);

// Draws into Selection, as PickFiles does, a random selection that fits `capacityMB`, of units
// that are whole albums (options.fill) or single songs:
// - a unit is drawn with a chance that follows its weight: 1 each, or with favourRated its
//   songs' mean DoubledSongWeight; drawn units leave the draw;
// - a unit larger than the room left is a miss and stays; the third miss ends the draw;
// - units with a file of the device's recent refills (run.Recent) wait until the others are
//   drawn;
// - a file whose copy would land on another selected file's copy (Landing) is passed over; a
//   unit none of whose files lands is passed over without a miss. With kept folders an album
//   of which two files have one name lands a folder per disc (NoteDiscFolders), so that only
//   files of one disc with one name still meet.
// An album is the files that share a tag album (run.LibSongs' albumTag), or an untagged
// file's library folder; its files are selected in disc, track and name order (a missing disc
// counts as the first, a missing track comes after the numbered ones). Without run.LibSongs
// every file counts as untagged and unrated. In album mode run.SelAlbums says where each album
// begins.
void DrawUnits(RunContext& context, int32_t capacityMB, const ProfileOptions& options);

} // namespace tl
