#include "config/startup_open.h"

#include "config/ini_document.h"

namespace quorvel {

namespace {

bool isOne(const std::string& text)
{
    return text == "1";
}

} // namespace

void runStartupOpenRule(const IniDocument& settingsIni, const RecentSongs& recent,
                        const std::string& exeDir, StartupOpener& opener)
{
    if (isOne(settingsIni.value("config", "firstStart", "1"))) {
        opener.openDemoSong(exeDir + "songs/" + kDemoSongFile);
        opener.showFirstStartPopup();
    }
    // Copied: a failed open removes its path from the list the reference points into.
    if (isOne(settingsIni.value("config", "openLastFileAtStart", "1")) && !recent.entries.empty()) {
        const std::string last = recent.entries.front();
        opener.openFile(last, true);
    }
}

} // namespace quorvel
