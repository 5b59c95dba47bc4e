// The FindFilesC module: the extension filter, the random selection and the synchronisation of
// a device folder, each in its own file; this header gathers them for the module's callers.
#pragma once

#include "engine/ExtensionFilter.h"
#include "engine/PickFiles.h"
#include "engine/SyncDevice.h"
