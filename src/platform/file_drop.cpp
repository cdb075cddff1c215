/*
 * Turns XDND drags over the program's window into local file paths. Attaching opens a separate X
 * connection, creates a proxy window on it and advertises that proxy on the target window, so
 * sources send their messages there. Polling drains the connection: enter records the source and
 * whether it offers a URI list, position is answered with a status, and drop requests the
 * selection. The data arrives later as a SelectionNotify, possibly in another poll, and its list
 * is reduced to the first usable path before the source is told the drag is finished.
 */
#include "platform/file_drop.h"

#include "platform/x11_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <vector>

namespace quorvel {
namespace {

constexpr long kXdndVersion = 5;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> pathFromFileUri(std::string_view uri)
{
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size())
        return std::nullopt;
    // Only the URI's letters are lowered, as the scheme constant is lower case already;
    // "FILE:/tmp/a" passes too.
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i])
            return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the text: in "/a%20" the percent sign is at 2 and the last
        // digit at 4, below the size of 5, while "/a%2" is refused.
        if (i + 2 >= rest.size())
            return std::nullopt;
        const int hi = hexValue(rest[i + 1]);
        const int lo = hexValue(rest[i + 2]);
        // A decoded NUL is refused because it would cut the path short in C calls.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

std::optional<std::string> firstPathOfUriList(std::string_view list)
{
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find('\n', pos);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        pos = end + 1;
        // Removes the CR of the CR LF line ends, and a terminating NUL should the source have sent
        // one with the data.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        // A line that yields no local path, such as a web address, is passed over and the next one
        // is tried.
        if (auto path = pathFromFileUri(line))
            return path;
    }
    return std::nullopt;
}

// The state of one connection and of at most one drag: source is 0 when none is in progress, and
// version and uriListOffered describe the latest enter message.
struct FileDropTarget::Impl {
    Display* display = nullptr;
    Window target = 0; // the program's window
    Window proxy = 0;  // ours: receives the messages and the selection
    Window source = 0; // the window of the drag in progress
    long version = 0;
    bool uriListOffered = false;
    Atom aware{}, proxyAtom{}, enter{}, position{}, status{}, leave{}, drop{}, finished{},
        selection{}, typeList{}, uriList{}, actionCopy{}, property{};

    ~Impl()
    {
        // The window goes first, as it can be destroyed only while its connection is open.
        if (display && proxy)
            XDestroyWindow(display, proxy);
        x11::closeDisplay(display);
    }

    void sendToSource(Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = source;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        // The protocol wants the window the drag is over here, so this is the target although the
        // proxy does the talking.
        e.xclient.data.l[0] = static_cast<long>(target);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(display, source, False, NoEventMask, &e);
        // Requests wait in Xlib's buffer; without the flush the source might not get its answer
        // until some later call sends the buffer.
        XFlush(display);
    }

    void readOfferedTypes(const XClientMessageEvent& m)
    {
        uriListOffered = false;
        if (m.data.l[1] & 1) {
            // More than three types: the list is on the source window.
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, source, typeList, 0, 1024, False, XA_ATOM, &type,
                                   &format, &count, &after, &data) == Success &&
                data && format == 32) {
                // Xlib hands out format 32 data as an array of longs, even where a long has 64
                // bits, so it can be read as Atoms directly.
                const auto* atoms = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i)
                    uriListOffered = uriListOffered || atoms[i] == uriList;
            }
            if (data)
                XFree(data);
        } else {
            for (int i = 2; i <= 4; ++i)
                uriListOffered = uriListOffered || static_cast<Atom>(m.data.l[i]) == uriList;
        }
    }

    std::optional<std::string> readSelection()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> path;
        // A uri-list of up to 1 MiB; the first file is all we use.
        if (XGetWindowProperty(display, proxy, property, 0, 1 << 18, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 8)
            path = firstPathOfUriList(std::string_view(reinterpret_cast<const char*>(data), count));
        if (data)
            XFree(data);
        return path;
    }

    std::optional<std::string> handle(const XEvent& e)
    {
        // The answer to the XConvertSelection sent on drop. A property of None means the source
        // could not convert; it still gets its finished message, with 0 for failure and no action,
        // so that it can end the drag.
        if (e.type == SelectionNotify && e.xselection.selection == selection) {
            std::optional<std::string> path;
            if (e.xselection.property != None)
                path = readSelection();
            if (source) {
                sendToSource(finished, path ? 1 : 0, path ? static_cast<long>(actionCopy) : 0, 0,
                             0);
                source = 0;
            }
            return path;
        }
        if (e.type != ClientMessage || e.xclient.format != 32)
            return std::nullopt;
        const XClientMessageEvent& m = e.xclient;
        if (m.message_type == enter) {
            source = static_cast<Window>(m.data.l[0]);
            // The protocol version sits in the top byte: 0x05000000 shifted by 24 gives 5. The
            // lowest bit of the same word is the flag readOfferedTypes tests.
            version = (m.data.l[1] >> 24) & 0xFF;
            readOfferedTypes(m);
        } else if (m.message_type == position) {
            // Messages that name another window than the current source belong to a drag already
            // ended or replaced, and are ignored.
            if (static_cast<Window>(m.data.l[0]) != source)
                return std::nullopt;
            // Accept everywhere on the window; ask for no further positions inside it.
            sendToSource(status, uriListOffered ? 1 : 0, 0, 0,
                         uriListOffered ? static_cast<long>(actionCopy) : 0);
        } else if (m.message_type == leave) {
            if (static_cast<Window>(m.data.l[0]) == source)
                source = 0;
        } else if (m.message_type == drop) {
            if (static_cast<Window>(m.data.l[0]) != source)
                return std::nullopt;
            // Nothing usable was offered, so the source is told at once instead of being left
            // waiting for a transfer.
            if (!uriListOffered) {
                sendToSource(finished, 0, 0, 0, 0);
                source = 0;
                return std::nullopt;
            }
            // The drop's own timestamp lets the source match the request to this drag; version 0
            // messages carry none.
            const Time time = version >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime;
            XConvertSelection(display, selection, uriList, property, proxy, time);
            XFlush(display);
        }
        return std::nullopt;
    }
};

FileDropTarget::FileDropTarget() : m_impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
FileDropTarget::~FileDropTarget() = default;

bool FileDropTarget::attach(NativeWindow window)
{
    Impl& d = *m_impl;
    // One object serves one window for its whole life: a second attach returns false and leaves
    // the first in place.
    if (d.display || !window)
        return false;
    // A drag source may vanish at any moment; its window's errors must not end the program.
    d.display = x11::openDisplay();
    if (!d.display)
        return false;
    d.target = window;
    const auto atom = [&](const char* name) { return XInternAtom(d.display, name, False); };
    d.aware = atom("XdndAware");
    d.proxyAtom = atom("XdndProxy");
    d.enter = atom("XdndEnter");
    d.position = atom("XdndPosition");
    d.status = atom("XdndStatus");
    d.leave = atom("XdndLeave");
    d.drop = atom("XdndDrop");
    d.finished = atom("XdndFinished");
    d.selection = atom("XdndSelection");
    d.typeList = atom("XdndTypeList");
    d.uriList = atom("text/uri-list");
    d.actionCopy = atom("XdndActionCopy");
    d.property = atom("QUORVEL_DROP");

    // An input-only window that is never mapped: messages sent to it with no event mask reach
    // the connection that created it, this one.
    XSetWindowAttributes attributes{};
    d.proxy = XCreateWindow(d.display, DefaultRootWindow(d.display), -10, -10, 1, 1, 0,
                            CopyFromParent, InputOnly, CopyFromParent, 0, &attributes);
    // Format 32 properties are passed to Xlib as longs, so both values are held in unsigned long
    // whatever its width.
    const auto version = static_cast<unsigned long>(kXdndVersion);
    const unsigned long proxyId = d.proxy;
    XChangeProperty(d.display, window, d.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(d.display, window, d.proxyAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxyId), 1);
    // The proxy names itself, so sources can tell a live proxy from a stale property.
    XChangeProperty(d.display, d.proxy, d.proxyAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxyId), 1);
    XChangeProperty(d.display, d.proxy, d.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XFlush(d.display);
    return true;
}

std::optional<std::string> FileDropTarget::poll()
{
    Impl& d = *m_impl;
    if (!d.display)
        return std::nullopt;
    std::optional<std::string> result;
    // XPending does not wait, and XNextEvent is called only when an event is there, so a frame
    // without drag messages is not held up. The queue is drained even after a path is found, so
    // that every message gets its answer; further paths in the same poll are dropped.
    while (XPending(d.display) > 0) {
        XEvent e;
        XNextEvent(d.display, &e);
        if (auto path = d.handle(e); path && !result)
            result = std::move(path);
    }
    return result;
}

} // namespace quorvel
