// The Win32 backend of the platform services.
//
// Drive letters, kinds, readiness and free space come from the system; listings leave out
// entries with the hidden or system attribute; copies and saves go to a temporary file in the
// destination folder that is then moved over the target, so that a failure leaves no partial
// file. Every system call takes wide characters. Failures carry the system's error code
// (std::system_category) and its message text after the path.
#pragma once

#include "services/Services.h"

#include <memory>
#include <string>

namespace tl {

struct Win32ServicesOptions {
    // The folder that AppFolder reports; empty for the folder of the running executable.
    std::u16string appFolder;
    // Whether shortcuts are read through the shell's link object first. Without it, or when
    // the shell cannot read a shortcut, the portable reader of Shortcut.h reads the file.
    bool shellShortcuts = true;
};

std::unique_ptr<Services> CreateWin32Services(const Win32ServicesOptions& options);

} // namespace tl
