// The songs' tags in a run: what the library index knows of the files a profile draws from,
// read only for a profile whose options need it.
#pragma once

#include "engine/RunTypes.h"
#include "library/SongTags.h"
#include "settings/ProfileOptions.h"
#include "settings/SetPar.h"

#include <span>
#include <string>
#include <vector>

namespace tl {

// Fills run.LibSongs and run.AlbumTags from the library index for the current LibFiles when
// `options` need the songs' tags; otherwise empties them and reads nothing. The index is
// refreshed once per run: the first time, for every file of the walk that the extensions of
// one of `profiles` (the run's) whose options need tags take, into run.RunSongs; later
// profiles take their files' facts from there, and only files it did not cover (of a folder
// listed afresh) are refreshed again. What the index had to say (a damaged database put aside,
// one that could not be written) is added to the run's failures, with the index's path; the
// run goes on either way.
void NoteLibrarySongs(RunContext& context, const ProfileOptions& options,
                      std::span<const DeviceProfile> profiles);

// The tags of library files given by their paths below the library folder, through the run's
// index (opened when no profile has yet).
std::vector<SongTags> LibraryTags(RunContext& context, const std::vector<std::u16string>& files);

// Closes the run's index, so that its database is not held between runs.
void CloseLibraryIndex(RunState& run);

} // namespace tl
