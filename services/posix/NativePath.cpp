// Drive-letter paths to native paths and back.
#include "services/posix/NativePath.h"

#include "base/Text.h"

namespace tl::posix {

namespace {

// Splits `text` at `separator`, leaving out empty parts.
template <class Char>
std::vector<std::basic_string_view<Char>> split(std::basic_string_view<Char> text, Char separator) {
    std::vector<std::basic_string_view<Char>> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::basic_string_view<Char>::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The root's length when it holds `native` (equal to it or a folder above it), else nothing.
std::optional<size_t> rootHolds(std::string_view root, std::string_view native) {
    if (root == "/")
        return native.starts_with('/') ? std::optional<size_t>(1) : std::nullopt;
    if (!native.starts_with(root))
        return std::nullopt;
    if (native.size() != root.size() && native[root.size()] != '/')
        return std::nullopt;
    return root.size();
}

} // namespace

std::optional<ProgramPath> ParseProgramPath(std::u16string_view path) {
    if (path.size() < 2 || path[1] != u':' || (path.size() > 2 && path[2] != u'\\'))
        return std::nullopt;
    const char16_t letter = path[0];
    ProgramPath parsed;
    if (letter >= u'A' && letter <= u'Z')
        parsed.letter = static_cast<char>(letter);
    else if (letter >= u'a' && letter <= u'z')
        parsed.letter = static_cast<char>(letter - u'a' + u'A');
    else
        return std::nullopt;

    // One pass over each name: every file operation maps its path, so this is on the hot path
    // of the scans and the selection.
    const std::u16string_view rest = path.substr(2);
    parsed.names.reserve(8);
    for (size_t start = 0; start <= rest.size();) {
        size_t end = start;
        bool ascii = true;
        for (; end < rest.size() && rest[end] != u'\\'; ++end) {
            const char16_t c = rest[end];
            if (c == u'/' || c == u'\0')
                return std::nullopt;
            ascii = ascii && c < 0x80;
        }
        const std::u16string_view name = rest.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == u".")
            continue;
        if (name == u"..") {
            if (!parsed.names.empty())
                parsed.names.pop_back();
            continue;
        }
        if (ascii) {
            parsed.names.emplace_back(name.begin(), name.end());
            continue;
        }
        std::string bytes = Utf16ToUtf8(name);
        // Only names that come back unchanged are mapped, so that one native name never has two
        // program spellings (a stray surrogate would otherwise turn into U+FFFD).
        if (Utf8ToUtf16(bytes) != name)
            return std::nullopt;
        parsed.names.push_back(std::move(bytes));
    }
    return parsed;
}

std::string JoinNative(const std::string& root, const std::vector<std::string>& names) {
    size_t length = root.size();
    for (const std::string& name : names)
        length += name.size() + 1;
    std::string native;
    native.reserve(length);
    native = root;
    for (const std::string& name : names) {
        if (native.empty() || native.back() != '/')
            native.push_back('/');
        native += name;
    }
    return native;
}
bool IsListableName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('\\') == std::string_view::npos;
}

std::optional<std::u16string>
ProgramPathOf(std::string_view native, const std::vector<std::pair<char, std::string>>& roots) {
    std::optional<size_t> best;
    char letter = 0;
    for (const auto& [l, root] : roots) {
        const std::optional<size_t> length = rootHolds(root, native);
        if (length && (!best || *length > *best)) {
            best = length;
            letter = l;
        }
    }
    if (!best)
        return std::nullopt;

    std::u16string path{static_cast<char16_t>(letter), u':'};
    const auto names = split(native.substr(*best), '/');
    if (names.empty())
        path.push_back(u'\\');
    for (std::string_view name : names) {
        if (name.find('\\') != std::string_view::npos)
            return std::nullopt;
        path.push_back(u'\\');
        path += Utf8ToUtf16(name);
    }
    return path;
}

} // namespace tl::posix
