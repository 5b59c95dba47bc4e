// The user's own folders that the program keeps its files in when it is not portable.
#pragma once

#include <string>

namespace tl::posix {

// $XDG_CONFIG_HOME/tumbleload, or ~/.config/tumbleload where that is unset or not absolute, as
// the XDG base directories say. Not created here.
std::string UserSettingsFolder();

// $XDG_CACHE_HOME/tumbleload, or ~/.cache/tumbleload where that is unset or not absolute. Not
// created here.
std::string UserCacheFolder();

// $XDG_RUNTIME_DIR/tumbleload; empty where XDG_RUNTIME_DIR is unset or not absolute. Not created
// here.
std::string UserRuntimeFolder();

// Creates `folder` and its missing parents, each of mode 0700 (the user's own settings). Gives 0
// when it is a folder afterwards, else the errno that stopped it.
int MakeFolders(const std::string& folder);

} // namespace tl::posix
