// What opens when the program starts without a file on its command line: the demo song on the
// first start, then the most recent song when the settings ask for it.
#pragma once

#include "config/recent_songs.h"

#include <string>

namespace quorvel {

class IniDocument;

// The shell's side of the rule: the open command and the first-start popup.
class StartupOpener {
  public:
    virtual ~StartupOpener() = default;
    // A start-up open: a success neither changes the current song path nor the recent list; a
    // failure removes the path from the recent list.
    virtual void openFile(const std::string& path, bool startUp) = 0;
    // The first start's demo song: a start-up open that also leaves no save path, so that Save
    // asks for a name instead of writing over the file shipped with the program.
    virtual void openDemoSong(const std::string& path) = 0;
    virtual void showFirstStartPopup() = 0;
};

inline constexpr const char* kDemoSongFile = "ZavavuzEzava.qrvs";

void runStartupOpenRule(const IniDocument& settingsIni, const RecentSongs& recent,
                        const std::string& exeDir, StartupOpener& opener);

} // namespace quorvel
