// The observer that a run without a listener reports to.
#include "engine/RunObserver.h"

namespace tl {

RunObserver& SilentRunObserver() {
    static RunObserver silent;
    return silent;
}

} // namespace tl
