// What a screen or command asks of the native file dialog: open or save, the title, the name
// patterns offered and the folder it starts in. The shell runs the dialog.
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
};

} // namespace quorvel
