// Errors that name the program's path.
#include "services/posix/PosixFailure.h"

#include "base/Text.h"
#include "services/posix/FileIo.h"

#include <system_error>

namespace tl::posix {

// Builds Errors that keep the errno value for callers to test and start their text with the
// program's path, followed by the system's wording, the caller's reason or the kind of entry
// found.
Error failure(int code, const std::u16string& path) {
    const std::error_code ec(code, std::generic_category());
    return Error{ec, path + u": " + Utf8ToUtf16(ec.message())};
}

Error failure(int code, const std::u16string& path, std::string_view why) {
    return Error{std::error_code(code, std::generic_category()), path + u": " + Utf8ToUtf16(why)};
}

Error fileFailure(int code, const std::u16string& path, const std::string& native) {
    // Only these codes justify a second look at the entry. When that look yields no kind, the
    // plain message below is used.
    if (code == posix::NotRegularFile || code == EISDIR) {
        const std::string kind = posix::NonRegularKind(native);
        if (!kind.empty())
            return Error{std::error_code(code, std::generic_category()),
                         path + u" is not a regular file (" + Utf8ToUtf16(kind) +
                             u"); it was left as it is"};
    }
    return failure(code, path);
}

std::u16string driveName(char16_t letter) {
    return std::u16string{letter, u':'};
}

} // namespace tl::posix
