// The two folders the program works from: the per-user data folder that holds config.ini, and the
// program folder that holds the themes, fonts, resource ini files, instruments and demo song.
// Both are returned with a trailing "/"; an empty string means the folder is not available.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// $XDG_CONFIG_HOME/quorvel/ (an XDG_CONFIG_HOME that is unset, empty or relative is ignored, as
// the XDG rules say), else $HOME/.config/quorvel/. The folder and its parents are created when
// missing; "" when there is no usable base or the folder cannot be created.
std::string dataDir();

// The same rule for explicit values, so that tests need not change the process environment.
std::string dataDirFrom(const char* xdgConfigHome, const char* home);

// The folder of the running executable (from /proc/self/exe) when the resources stand beside it
// (a build tree); otherwise <exe>/../share/quorvel/ or the installation prefix's share/quorvel/
// when one of them holds the resources; otherwise the executable's folder, so that the messages
// about missing files name it. "" when the executable's path cannot be read.
std::string exeDir();

// The same choice for a given executable folder and installation data folder.
std::string resourceDirFor(const std::string& executableDir, const std::string& installDataDir);

// True when `dir` (with its trailing "/") holds the program's resources.
bool hasResources(const std::string& dir);

// Creates `path` and its missing parents (mode 0755); true when it exists as a folder afterwards.
bool makeFolders(std::string_view path);

} // namespace quorvel
