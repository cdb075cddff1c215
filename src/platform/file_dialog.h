// Native open and save dialogs (GTK 3's GtkFileChooserNative, which uses the desktop's portal
// when there is one), with a seam that tests and scripted runs can replace.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct FileDialogOptions {
    bool save = false;
    std::string title;
    std::vector<std::string> patterns; // "*.qrvs", matched without regard to case
    std::string description;           // the filter's name
    std::string startFolder;           // "" lets the dialog choose
    std::string fileName;              // save dialogs: the proposed name
};

// Runs the dialog modally on the interface thread; the chosen path, or nothing when cancelled
// (or when no dialog can be shown).
std::optional<std::string> runFileDialog(const FileDialogOptions& options);

using FileDialogRunner = std::function<std::optional<std::string>(const FileDialogOptions&)>;
// Replaces the dialog (an empty function restores the GTK one).
void setFileDialogRunner(FileDialogRunner runner);

// Whether a session bus listens where the toolkit would look for it: the unix sockets that
// `address` (DBUS_SESSION_BUS_ADDRESS) names, else `runtimeDir`/bus when `address` is empty.
// Other transports count as reachable, since only connecting could tell. Without a session bus the
// dialogs keep the toolkit's settings in memory instead of asking dconf, which warns for each
// setting it cannot reach.
bool sessionBusReachable(const char* address, const char* runtimeDir);

// Sets, while the program still has one thread, what the toolkit reads from the environment when
// the first dialog starts it: with no session bus, GSETTINGS_BACKEND=memory. The environment is
// changed only here, since changing it while other threads run is unsafe.
void prepareDialogEnvironment();
// Whether an environment entry ("NAME=value") is one prepareDialogEnvironment added, which
// programs the desktop starts (the web opener) must not inherit.
bool addedToEnvironment(std::string_view entry);

// "*.qrvs" as a pattern that matches any case: "*.[qQ][rR][vV][sS]".
std::string caseInsensitivePattern(const std::string& pattern);

} // namespace quorvel
