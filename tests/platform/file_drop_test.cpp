/*
 * Checks file drops at two levels: decoding file URIs and uri-lists to paths, and the XDND
 * exchange between a drag source and a FileDropTarget on a real X server. In the drop tests both
 * sides run in one thread, so the target answers only while the test keeps calling drops.poll(),
 * which also hands over the dropped path. Without a display the drop tests are skipped, while the
 * decoding tests still run.
 */
#include "platform/file_drop.h"

// clang-format off
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include "xdnd_source.h"
// clang-format on

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// The scheme matches in any case, and the host may be empty, localhost or left out altogether.
// Another host, another scheme, a broken or cut-off escape, an encoded NUL and a missing path give
// no path.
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

// Comments, blank lines and entries of other schemes are passed over, and the last line needs no
// line ending.
TEST(FileUri, FirstUsableEntryOfAUriList)
{
    EXPECT_EQ(firstPathOfUriList(
                  "# comment\r\nhttp://x/y\r\nfile:///a/first.qrvs\r\nfile:///a/second.qrvs\r\n"),
              std::optional<std::string>("/a/first.qrvs"));
    EXPECT_EQ(firstPathOfUriList("file:///no/line/end.mid"),
              std::optional<std::string>("/no/line/end.mid"));
    EXPECT_EQ(firstPathOfUriList("\r\n\r\n"), std::nullopt);
}

// The program's side owns a window with the drop target; the drag source plays its part of the
// protocol on a connection of its own.
class DropTest : public ::testing::Test {
  protected:
    test::XdndSource source;
    Display* display = nullptr;
    Window target = 0;
    FileDropTarget drops;
    std::optional<std::string> dropped;

    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (!display || !source.ok())
            GTEST_SKIP() << "no X display";
        target = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
        // attach gets only the window id, not this connection, so the server must have created the
        // window before the call; XSync waits for that.
        XSync(display, False);
        ASSERT_TRUE(drops.attach(target));
    }
    void TearDown() override
    {
        // This also runs after a skipped SetUp, when display may be null. Closing the connection
        // destroys the target window, so drops is destroyed after its window has gone.
        if (display)
            XCloseDisplay(display);
    }
    Atom atom(const char* name) { return source.atom(name); }
    Window proxy() { return static_cast<Window>(source.property(target, "XdndProxy")); }

    // Messages are delivered to the proxy window but name the target, as XDND asks of a source
    // that finds an XdndProxy property.
    void send(const char* type, long l1, long l2, long l3, long l4)
    {
        source.send(proxy(), target, type, l1, l2, l3, l4);
    }
    // Runs both sides until the source receives a message of `type`; collects what the target
    // reported.
    std::optional<XClientMessageEvent> runUntil(const char* type, const std::string& uriList)
    {
        return source.waitFor(type, uriList, std::chrono::seconds(3), [&] {
            if (auto path = drops.poll())
                dropped = path;
        });
    }
};

TEST_F(DropTest, DroppedFileArrivesAsItsPath)
{
    EXPECT_EQ(source.property(target, "XdndAware"), 5u);
    ASSERT_NE(proxy(), 0u);
    EXPECT_EQ(source.property(proxy(), "XdndProxy"), proxy()) << "the proxy names itself";

    // The uri-list alone in the enter message, and among the many types of a file manager that
    // travel in the source window's type list.
    const std::vector<std::string> fileManagerTypes = {"x-special/gnome-icon-list", "UTF8_STRING",
                                                       "text/uri-list", "text/plain", "STRING"};
    // The enter message has room for three types. One type fits in it, while five have to be read
    // from the source window, so the two rounds cover both ways.
    for (const std::vector<std::string>& types :
         {std::vector<std::string>{"text/uri-list"}, fileManagerTypes}) {
        const std::string list = "file:///tmp/some%20dir/song.qrvs\r\nfile:///tmp/other.qrvs\r\n";
        // Without the reset, the second round could pass on the path of the first.
        dropped.reset();
        const test::XdndSource::DropOutcome outcome = source.drop(
            target, list, 20, 20, std::chrono::seconds(3),
            [&] {
                if (auto path = drops.poll())
                    dropped = path;
            },
            types);
        EXPECT_TRUE(outcome.accepted) << types.size() << " types";
        EXPECT_EQ(outcome.answeredFor, target);
        EXPECT_EQ(outcome.action, atom("XdndActionCopy"));
        EXPECT_TRUE(outcome.succeeded);
        // The source may be done before the path has been handed over, so poll a few more times.
        for (int i = 0; i < 20 && !dropped; ++i)
            dropped = drops.poll();
        // The first of the two entries wins, with %20 decoded to a space.
        EXPECT_EQ(dropped, std::optional<std::string>("/tmp/some dir/song.qrvs"));
    }
}

TEST_F(DropTest, SourceThatVanishesMidDragDoesNotEndTheProgram)
{
    ASSERT_NE(proxy(), 0u);
    // More than three types: the target reads them from the source window, which is gone.
    send("XdndEnter", (5L << 24) | 1, 0, 0, 0);
    // XSync makes sure the window is gone before the next messages are sent. Reading a property
    // from it then raises an X error, and Xlib's default handler for those exits the process.
    XDestroyWindow(source.display(), source.window());
    XSync(source.display(), False);
    send("XdndPosition", 0, (20L << 16) | 20, CurrentTime, 0);
    send("XdndDrop", 0, CurrentTime, 0, 0);
    // No reply can reach a destroyed window, so there is nothing to wait for; polling for about
    // 300 ms gives the target time to handle all three messages.
    for (int i = 0; i < 30; ++i) {
        if (auto path = drops.poll())
            dropped = path;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(dropped.has_value());
}

TEST_F(DropTest, DragWithoutFilesIsRefused)
{
    ASSERT_NE(proxy(), 0u);
    // The top byte holds protocol version 5, and a clear lowest bit says that the types are in the
    // message itself, with 0 for an unused place.
    send("XdndEnter", 5L << 24, static_cast<long>(atom("text/plain")),
         static_cast<long>(atom("UTF8_STRING")), 0);
    // The pointer position is packed as x in the high 16 bits and y in the low 16, here 20 and 20.
    send("XdndPosition", 0, (20L << 16) | 20, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    const auto status = runUntil("XdndStatus", "");
    ASSERT_TRUE(status);
    // Bit 0 is the accept flag. The target still has to answer when it refuses, or the source
    // would be left waiting.
    EXPECT_EQ(status->data.l[1] & 1, 0);
    // Dropping in spite of the refusal must still bring XdndFinished, with its success bit clear.
    send("XdndDrop", 0, CurrentTime, 0, 0);
    const auto finished = runUntil("XdndFinished", "");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->data.l[1] & 1, 0);
    EXPECT_FALSE(dropped.has_value());
}

} // namespace
} // namespace quorvel
