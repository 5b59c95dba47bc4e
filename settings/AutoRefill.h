// The profiles that are refilled by themselves when their device is connected. Kept in a small
// file of its own beside the settings file, so that tumbleload.ini keeps its exact bytes.
#pragma once

#include "services/Result.h"

#include <set>
#include <string>

namespace tl {

class Services;

// Beside `iniPath`: tumbleload-autorefill.txt, one profile name a line, in UTF-8.
std::u16string AutoRefillPath(const std::u16string& iniPath);

// The names of the profiles with the option. A missing file means no profile has it.
Result<std::set<std::u16string>> LoadAutoRefill(Services& services, const std::u16string& iniPath);

// Writes the names, replacing the file only once the new content is on disk.
Status SaveAutoRefill(Services& services, const std::u16string& iniPath,
                      const std::set<std::u16string>& names);

} // namespace tl
