// The even-loudness gain: the song's ReplayGain, from its tags or measured (EBU R128).
#pragma once

#include "convert/AudioSource.h"

namespace tl::convert {

// ReplayGain's reference: a song at -18 LUFS plays as it is.
inline constexpr double ReferenceLufs = -18.0;

struct Loudness {
    double integratedLufs = ReferenceLufs;
    double peak = 0; // the highest sample, linear (1 = full scale)
};

// Decodes the whole source through FFmpeg's ebur128 filter.
Result<Loudness> MeasureLoudness(AudioSource& source, const std::atomic<bool>* stop);

// The linear factor for a gain of `gainDb` that lifts no sample of `peak` (0: unknown) above
// full scale.
double SafeGain(double gainDb, double peak);

} // namespace tl::convert
