// The default of the drive services for backends that cannot tell volumes apart.
#include "services/DriveServices.h"

namespace tl {

Result<std::u16string> DriveServices::VolumeIdentity(char16_t letter) {
    return Error{std::make_error_code(std::errc::function_not_supported),
                 std::u16string{letter, u':'} + u": the volume cannot be told apart from others"};
}

} // namespace tl
