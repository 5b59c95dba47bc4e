// The albums of a selection of whole albums, for a preview or a summary to show.
#pragma once

#include "engine/RunState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

struct SelectionAlbum {
    // The album's tag name ("Artist - Album"), or for an album of untagged files its library
    // folder relative to the library folder (the library folder's own path for itself).
    std::u16string name;
    bool tagged = false;
    int32_t firstEntry = 0; // its first track in Selection; the others follow it
    int32_t tracks = 0;
    int64_t bytes = 0;
};

// The albums of run.Selection in the order drawn, as the last album draw left them (from
// run.SelAlbums); empty for a selection of songs.
std::vector<SelectionAlbum> SelectionAlbums(const RunState& run);

} // namespace tl
