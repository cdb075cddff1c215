// Files dropped on the window, through the XDND protocol: a proxy window on a connection of its
// own receives the drag messages, so they reach us beside the window library's event loop.
#pragma once

#include "platform/x11_display.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class FileDropTarget {
  public:
    FileDropTarget();
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    // Makes the window accept drops (XdndAware, XdndProxy). False without a display.
    bool attach(NativeWindow window);
    // Handles the pending drag messages; returns the path of the first file of a finished drop.
    // Called once per frame on the interface thread.
    std::optional<std::string> poll();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The local path of a file URI ("file:///tmp/a%20b.qrvs" gives "/tmp/a b.qrvs"); the host must be
// empty or "localhost". Nothing for other schemes, other hosts, or escapes that are not two hex
// digits or that decode to a NUL.
std::optional<std::string> pathFromFileUri(std::string_view uri);
// The first usable file of a text/uri-list (CR LF separated lines, "#" comments).
std::optional<std::string> firstPathOfUriList(std::string_view list);

} // namespace quorvel
