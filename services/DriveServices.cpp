// The defaults of the drive services: no volume told apart from others, and each drive known
// by the native path of its root.
#include "services/DriveServices.h"

namespace tl {

Result<std::u16string> DriveServices::VolumeIdentity(char16_t letter) {
    return Error{std::make_error_code(std::errc::function_not_supported),
                 std::u16string{letter, u':'} + u": the volume cannot be told apart from others"};
}

std::u16string DriveServices::DriveDescription(char16_t letter) {
    return NativePathText(std::u16string{letter, u':', u'\\'}).value_or(std::u16string());
}

} // namespace tl
