// Placeholder until the reader lands.
#include "services/Shortcut.h"

namespace tl {
Result<std::u16string> ReadShortcutTarget(std::string_view) {
    return Error{std::make_error_code(std::errc::not_supported), u"not yet"};
}
} // namespace tl
