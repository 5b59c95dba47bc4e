// The benchmark's rows for the draws of a profile that knows its songs: whole albums and songs
// weighted by their stars, each against the song draw over the same library.
#pragma once

#include "engine/RunTypes.h"

namespace tl::bench {

// Facts as a tagged library has them, for the files of `run.LibFiles`: three folders in four an
// album, the fourth untagged; stars from none to five, and unrated.
void MakeSongFacts(RunState& run);

// Times PickFiles over `context.run`'s scanned library with and without each option, when
// everything fits and when a quarter of the bytes fits, alternating the two sides `repeats`
// times (medians), and prints the rows. The library index's facts are made up for it.
void DrawRows(RunContext& context, int repeats);

} // namespace tl::bench
