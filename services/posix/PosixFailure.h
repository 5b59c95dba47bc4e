// Failures of the POSIX backend as Errors: the errno value in std::generic_category and a message
// that names the program's path.
#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>

namespace tl::posix {

// The errno value `code` for `path`, with the system's text, or with `why` instead.
Error failure(int code, const std::u16string& path);
Error failure(int code, const std::u16string& path, std::string_view why);

// The failure of reading, writing or locking the file `path` (at `native`): an entry that is no
// regular file is named for what it is, and said to be left alone.
Error fileFailure(int code, const std::u16string& path, const std::string& native);

// The drive `letter` as messages name it: E:.
std::u16string driveName(char16_t letter);

} // namespace tl::posix
