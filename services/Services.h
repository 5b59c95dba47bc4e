// The one platform object that the settings, the engine and the windows are written against.
//
// Its operations come in four concerns, each an interface of its own: files (FileServices.h),
// drives (DriveServices.h), the desktop (DesktopServices.h) and the lock (InstanceServices.h).
// A backend implements Services, and so all four; a caller that plainly needs one concern may
// take that interface alone.
#pragma once

#include "services/DesktopServices.h"
#include "services/DriveServices.h"
#include "services/FileServices.h"
#include "services/InstanceServices.h"

#include <memory>

namespace tl {

class Services : public FileServices,
                 public DriveServices,
                 public DesktopServices,
                 public InstanceServices {
public:
    ~Services() override = default;
};

// What a program does with its platform. One that only reads (the command line's preview and
// listing) gets services that write nothing of their own either: on POSIX the drive letters of
// volumes seen for the first time are given for that process alone, not remembered.
enum class PlatformUse { Changes, OnlyReads };

// The services of the platform the program was built for. Fails when the drive table named by
// TUMBLELOAD_DRIVES (POSIX) cannot be read or has a malformed line.
Result<std::unique_ptr<Services>> CreatePlatformServices(PlatformUse use = PlatformUse::Changes);

} // namespace tl
