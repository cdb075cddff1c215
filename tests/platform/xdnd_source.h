// A drag source for tests: an X client on a connection of its own that owns XdndSelection, offers
// a text/uri-list and plays the source's side of the drag-and-drop protocol against a window, as
// a file manager does when a file is dragged onto it. Include it after gtest: Xlib defines None
// and Bool as macros.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::test {

class XdndSource {
  public:
    // The drag selection is one per display: sources of tests running at once would answer each
    // other's requests, so they take turns for as long as they live.
    XdndSource()
    {
        const char* name = std::getenv("DISPLAY");
        const std::string lock = "/tmp/quorvel-xdnd" + std::string(name ? name : "") + ".lock";
        m_lock = ::open(lock.c_str(), O_CREAT | O_RDWR, 0666);
        if (m_lock >= 0)
            ::flock(m_lock, LOCK_EX);
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        XSetSelectionOwner(m_display, atom("XdndSelection"), m_window, CurrentTime);
        XSync(m_display, False);
    }
    ~XdndSource()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_lock >= 0)
            ::close(m_lock);
    }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    Window window() const { return m_window; }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    // The first 32-bit item of a window's property, 0 when it has none.
    unsigned long property(Window w, const char* name) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(m_display, w, atom(name), 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data)
            XFree(data);
        return value;
    }

    // A protocol message about `target`, delivered to `to` (the target or the proxy it names).
    void send(Window to, Window target, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(m_window);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(m_display, to, False, NoEventMask, &e);
        XFlush(m_display);
    }

    // Handles the source's events until a client message of `type` arrives or the time is up;
    // selection requests for text/uri-list are answered with `uriList`, others refused.
    // `eachStep` runs between rounds (a target in the same process polls there).
    std::optional<XClientMessageEvent> waitFor(const char* type, const std::string& uriList,
                                               std::chrono::milliseconds timeout,
                                               const std::function<void()>& eachStep = {})
    {
        const Atom wanted = atom(type);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            if (eachStep)
                eachStep();
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == SelectionRequest)
                    answer(e.xselectionrequest, uriList);
                else if (e.type == ClientMessage && e.xclient.message_type == wanted)
                    return e.xclient;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    struct DropOutcome {
        bool aware = false;     // the window announced a protocol version
        bool accepted = false;  // its status answer took the drop
        bool succeeded = false; // its finished answer said it used the data
        Window answeredFor = 0; // the target the status answer names
        Atom action = 0;        // the action the status answer took
    };

    // The whole drag of `uriList` onto `target` at root position (x, y): enter, position, drop,
    // with the answers waited for in between. `types` are the offered data types: up to three
    // travel in the enter message, more (as file managers offer) in the XdndTypeList property of
    // the source window.
    DropOutcome drop(Window target, const std::string& uriList, int x, int y,
                     std::chrono::milliseconds timeout, const std::function<void()>& eachStep = {},
                     const std::vector<std::string>& types = {"text/uri-list"})
    {
        DropOutcome outcome;
        const long version = std::min<long>(5, long(property(target, "XdndAware")));
        outcome.aware = version >= 3;
        if (!outcome.aware)
            return outcome;
        Window to = target;
        if (const Window proxy = property(target, "XdndProxy");
            proxy && property(proxy, "XdndProxy") == proxy)
            to = proxy;
        std::vector<Atom> offered;
        for (const std::string& t : types)
            offered.push_back(atom(t.c_str()));
        long inMessage[3] = {0, 0, 0};
        if (offered.size() > 3) {
            XChangeProperty(m_display, m_window, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
        } else {
            std::copy(offered.begin(), offered.end(), inMessage);
        }
        send(to, target, "XdndEnter", (version << 24) | (offered.size() > 3 ? 1 : 0), inMessage[0],
             inMessage[1], inMessage[2]);
        send(to, target, "XdndPosition", 0, (long(x) << 16) | y, CurrentTime,
             static_cast<long>(atom("XdndActionCopy")));
        const auto status = waitFor("XdndStatus", uriList, timeout, eachStep);
        outcome.accepted = status && (status->data.l[1] & 1);
        if (status) {
            outcome.answeredFor = static_cast<Window>(status->data.l[0]);
            outcome.action = static_cast<Atom>(status->data.l[4]);
        }
        if (!outcome.accepted) {
            send(to, target, "XdndLeave", 0, 0, 0, 0);
            return outcome;
        }
        send(to, target, "XdndDrop", 0, CurrentTime, 0, 0);
        const auto finished = waitFor("XdndFinished", uriList, timeout, eachStep);
        outcome.succeeded = finished && (finished->data.l[1] & 1);
        return outcome;
    }

  private:
    void answer(const XSelectionRequestEvent& r, const std::string& uriList)
    {
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.time = r.time;
        n.xselection.property = None;
        if (r.target == atom("text/uri-list")) {
            XChangeProperty(m_display, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()),
                            static_cast<int>(uriList.size()));
            n.xselection.property = r.property;
        }
        XSendEvent(m_display, r.requestor, False, NoEventMask, &n);
        XFlush(m_display);
    }

    int m_lock = -1;
    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace quorvel::test
