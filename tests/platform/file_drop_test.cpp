#include "platform/file_drop.h"

// clang-format off
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

TEST(FileUri, DecodesLocalPaths)
{
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    for (const Case& c :
         {Case{"file:///tmp/a%20b.qrvs", "/tmp/a b.qrvs"},
          Case{"file://localhost/home/x/song.mid", "/home/x/song.mid"},
          Case{"FILE:///x/%C3%A9t%C3%A9.qrvs", "/x/\xC3\xA9t\xC3\xA9.qrvs"},
          Case{"file:/short/form.qrvs", "/short/form.qrvs"},
          Case{"file://otherhost/tmp/a.qrvs", std::nullopt},
          Case{"http://example.org/a.qrvs", std::nullopt}, Case{"file:///bad%2", std::nullopt},
          Case{"file:///bad%zz", std::nullopt}, Case{"file:///nul%00byte", std::nullopt},
          Case{"file://", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
}

TEST(FileUri, FirstUsableEntryOfAUriList)
{
    EXPECT_EQ(firstPathOfUriList(
                  "# comment\r\nhttp://x/y\r\nfile:///a/first.qrvs\r\nfile:///a/second.qrvs\r\n"),
              std::optional<std::string>("/a/first.qrvs"));
    EXPECT_EQ(firstPathOfUriList("file:///no/line/end.mid"),
              std::optional<std::string>("/no/line/end.mid"));
    EXPECT_EQ(firstPathOfUriList("\r\n\r\n"), std::nullopt);
}

// Plays the drag source's part of the protocol on a connection of its own.
class DropTest : public ::testing::Test {
  protected:
    Display* display = nullptr; // the program's side: owns the target window
    Display* source = nullptr;
    Window target = 0;
    Window sourceWindow = 0;
    FileDropTarget drops;

    int lockFile = -1;

    void SetUp() override
    {
        // The drag selection is one per display: drop tests running at once would answer each
        // other's requests, so they take turns.
        const char* name = std::getenv("DISPLAY");
        const std::string lock = "/tmp/quorvel-xdnd" + std::string(name ? name : "") + ".lock";
        lockFile = ::open(lock.c_str(), O_CREAT | O_RDWR, 0666);
        if (lockFile >= 0)
            ::flock(lockFile, LOCK_EX);
        display = XOpenDisplay(nullptr);
        source = XOpenDisplay(nullptr);
        if (!display || !source)
            GTEST_SKIP() << "no X display";
        target = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
        XSync(display, False);
        ASSERT_TRUE(drops.attach(target));
        sourceWindow =
            XCreateSimpleWindow(source, DefaultRootWindow(source), 0, 0, 10, 10, 0, 0, 0);
        XSetSelectionOwner(source, atom("XdndSelection"), sourceWindow, CurrentTime);
        XSync(source, False);
    }
    void TearDown() override
    {
        if (source)
            XCloseDisplay(source);
        if (display)
            XCloseDisplay(display);
        if (lockFile >= 0)
            ::close(lockFile);
    }
    Atom atom(const char* name) { return XInternAtom(source, name, False); }

    Window windowProperty(Window w, const char* name)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window value = 0;
        if (XGetWindowProperty(source, w, atom(name), 0, 1, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1)
            value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return value;
    }

    void send(Window proxy, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target; // the target, even when sent to its proxy
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(sourceWindow);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(source, proxy, False, NoEventMask, &e);
        XFlush(source);
    }

    // Runs both sides until the source receives a client message of `type`; answers selection
    // requests with `uriList`. Collects what the target reported.
    bool runUntil(const char* type, XClientMessageEvent& reply, const std::string& uriList,
                  std::optional<std::string>& dropped)
    {
        const Atom wanted = atom(type);
        for (int i = 0; i < 300; ++i) {
            if (auto path = drops.poll())
                dropped = path;
            while (XPending(source) > 0) {
                XEvent e;
                XNextEvent(source, &e);
                if (e.type == SelectionRequest) {
                    const XSelectionRequestEvent& r = e.xselectionrequest;
                    XEvent n{};
                    n.xselection.type = SelectionNotify;
                    n.xselection.requestor = r.requestor;
                    n.xselection.selection = r.selection;
                    n.xselection.target = r.target;
                    n.xselection.time = r.time;
                    n.xselection.property = None;
                    if (r.target == atom("text/uri-list")) {
                        XChangeProperty(source, r.requestor, r.property, r.target, 8,
                                        PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(uriList.data()),
                                        static_cast<int>(uriList.size()));
                        n.xselection.property = r.property;
                    }
                    XSendEvent(source, r.requestor, False, NoEventMask, &n);
                    XFlush(source);
                } else if (e.type == ClientMessage && e.xclient.message_type == wanted) {
                    reply = e.xclient;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(DropTest, DroppedFileArrivesAsItsPath)
{
    EXPECT_EQ(windowProperty(target, "XdndAware"), 5u);
    const Window proxy = windowProperty(target, "XdndProxy");
    ASSERT_NE(proxy, 0u);
    EXPECT_EQ(windowProperty(proxy, "XdndProxy"), proxy) << "the proxy names itself";

    const std::string list = "file:///tmp/some%20dir/song.qrvs\r\nfile:///tmp/other.qrvs\r\n";
    std::optional<std::string> dropped;
    XClientMessageEvent reply{};
    send(proxy, "XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
    send(proxy, "XdndPosition", 0, (20L << 16) | 20, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    ASSERT_TRUE(runUntil("XdndStatus", reply, list, dropped));
    EXPECT_EQ(static_cast<Window>(reply.data.l[0]), target);
    EXPECT_EQ(reply.data.l[1] & 1, 1) << "accepted";
    EXPECT_EQ(static_cast<Atom>(reply.data.l[4]), atom("XdndActionCopy"));

    send(proxy, "XdndDrop", 0, CurrentTime, 0, 0);
    ASSERT_TRUE(runUntil("XdndFinished", reply, list, dropped));
    EXPECT_EQ(reply.data.l[1] & 1, 1) << "the drop succeeded";
    for (int i = 0; i < 20 && !dropped; ++i)
        dropped = drops.poll();
    EXPECT_EQ(dropped, std::optional<std::string>("/tmp/some dir/song.qrvs"));
}

TEST_F(DropTest, SourceThatVanishesMidDragDoesNotEndTheProgram)
{
    const Window proxy = windowProperty(target, "XdndProxy");
    ASSERT_NE(proxy, 0u);
    // More than three types: the target reads them from the source window, which is gone.
    send(proxy, "XdndEnter", (5L << 24) | 1, 0, 0, 0);
    XDestroyWindow(source, sourceWindow);
    XSync(source, False);
    send(proxy, "XdndPosition", 0, (20L << 16) | 20, CurrentTime, 0);
    send(proxy, "XdndDrop", 0, CurrentTime, 0, 0);
    std::optional<std::string> dropped;
    for (int i = 0; i < 30; ++i) {
        if (auto path = drops.poll())
            dropped = path;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(dropped.has_value());
}

TEST_F(DropTest, DragWithoutFilesIsRefused)
{
    const Window proxy = windowProperty(target, "XdndProxy");
    ASSERT_NE(proxy, 0u);
    std::optional<std::string> dropped;
    XClientMessageEvent reply{};
    send(proxy, "XdndEnter", 5L << 24, static_cast<long>(atom("text/plain")),
         static_cast<long>(atom("UTF8_STRING")), 0);
    send(proxy, "XdndPosition", 0, (20L << 16) | 20, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    ASSERT_TRUE(runUntil("XdndStatus", reply, "", dropped));
    EXPECT_EQ(reply.data.l[1] & 1, 0);
    send(proxy, "XdndDrop", 0, CurrentTime, 0, 0);
    ASSERT_TRUE(runUntil("XdndFinished", reply, "", dropped));
    EXPECT_EQ(reply.data.l[1] & 1, 0);
    EXPECT_FALSE(dropped.has_value());
}

} // namespace
} // namespace quorvel
