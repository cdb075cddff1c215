// A host for the commands that records what they asked: the dialogs (each cancelled), the new
// songs and the window's end. Songs never load; saves succeed.
#pragma once

#include "app/commands.h"

#include <string>
#include <vector>

namespace quorvel::test {

struct RecordingCommandHost final : CommandHost {
    std::vector<FileDialogRequest> dialogs;
    bool closed = false;
    int newSongs = 0;

    std::string runFileDialog(const FileDialogRequest& request) override
    {
        dialogs.push_back(request);
        return {};
    }
    int loadSong(const std::string&) override { return -1; }
    int importMidi(const std::string&) override { return -1; }
    bool saveSong(const std::string&) override { return true; }
    bool loadInstrument(int, const std::string&) override { return false; }
    NewSongDefaults newSongDefaults() override { return {}; }
    void showPopup(PopupKind) override {}
    void setWindowText(const std::string&) override {}
    void closeWindow() override { closed = true; }
    void addRecentSong(const std::string&) override {}
    void removeRecentSong(const std::string&) override {}
    void songReplaced() override { ++newSongs; }
    void setPlayIcon(bool) override {}
    void applyMuteSolo() override {}
    void goToPatternStart() override {}
    void holdInput(int) override {}
    void restartFrameClock() override {}
};

} // namespace quorvel::test
