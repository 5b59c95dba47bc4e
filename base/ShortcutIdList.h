// The LinkTargetIDList of a shortcut: the shell's item IDs, read as a path where they are the
// shape that a shortcut to a file or folder takes.
#pragma once

#include "base/ShortcutBytes.h"

#include <optional>
#include <string>

namespace tl::shortcut {

// False when the list is damaged; an intact list that is not a file-system path leaves
// `target` empty.
bool readIdList(const Bytes& list, std::optional<std::u16string>& target);

} // namespace tl::shortcut
