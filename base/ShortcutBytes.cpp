// The shortcut reader's text helpers.
#include "base/ShortcutBytes.h"

#include "base/Cp932.h"

namespace tl::shortcut {

std::optional<std::u16string> fromAnsi(std::string_view bytes) {
    // Empty input is a valid empty text, distinct from bytes that do not decode, which give
    // nothing.
    if (bytes.empty())
        return std::u16string();
    auto text = FromCp932(bytes);
    if (!text)
        return std::nullopt;
    return std::move(text.value());
}

std::u16string joinPath(std::u16string base, std::u16string_view suffix) {
    // With either part empty no separator is added, so a base without suffix stays unchanged.
    if (!base.empty() && !suffix.empty() && base.back() != u'\\' && suffix.front() != u'\\')
        base.push_back(u'\\');
    base.append(suffix);
    return base;
}

} // namespace tl::shortcut
