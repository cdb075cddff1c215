// What a screen or command asks of the native file dialog: open or save, the title, the name
// patterns offered, the folder it starts in and the name a save proposes. The shell runs the
// dialog.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::vector<std::string> patterns; // "*.qrvs"
    std::string description;
    std::string startFolder; // empty: the dialog's own choice
    std::string fileName;    // save dialogs: the proposed name, empty for none
};

// The folder a file dialog starts in: the last one used for its kind of file, else the folder of
// the song's file (`songPath`, empty for a song without one), else `otherwise` (the user's home,
// or the folder a kind prefers before any was used). Folders that are gone are passed over; the
// result ends with "/" (empty when none of them exists).
std::string dialogStartFolder(const std::string& lastUsed, const std::string& songPath,
                              const std::string& otherwise);

// $HOME, or empty when it is unset.
std::string userHomeFolder();

// A name made a file name: the characters a file name cannot hold ('/' and the control
// characters) become '_', surrounding spaces go; empty when nothing is left.
std::string fileNameOf(const std::string& name);

} // namespace quorvel
