// The pattern editor's view and navigation through its per-frame update and window events.
#include "screen_fixture.h"

#include "editors/pattern/channel_header.h"
#include "editors/pattern/column_text.h"
#include "editors/pattern/pattern_geometry.h"
#include "engine/fm_engine.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::PatternScreenTest;

struct ZoomCase {
    float zoom;
    int tenths;
    int channelWidth;
    int unit;
    int characterSize;
};

// In each case the channel width is four times the cell unit, and the unit drops its fraction: at
// 0.7, 25 * 0.7 = 17.5 becomes 17, so a channel is 68 wide and not 70.
TEST(PatternGeometry, ZoomGivesTheGridSizes)
{
    const ZoomCase cases[] = {
        {0.7f, 7, 68, 17, 10},    {1.0f, 10, 100, 25, 14},
        {1.5f, 15, 148, 37, 21},  {0.4f, 7, 68, 17, 10}, // clamped up
        {2.0f, 15, 148, 37, 21},                         // clamped down
        {1.04f, 10, 100, 25, 14},                        // rounded to tenths
    };
    for (const ZoomCase& c : cases) {
        const PatternGeometry g = patternGeometry(zoomTenthsFor(c.zoom), nullptr);
        EXPECT_EQ(g.zoomTenths, c.tenths) << c.zoom;
        EXPECT_EQ(g.channelWidth, c.channelWidth) << c.zoom;
        EXPECT_EQ(g.cellWidthUnit, c.unit) << c.zoom;
        EXPECT_EQ(g.characterSize, c.characterSize) << c.zoom;
    }
}

// The channel number reads apart from the toggles and inside its panel at every zoom.
TEST(ChannelHeaderLayout, TheNumberStandsRightOfTheTogglesAndInsideThePanel)
{
    test::setUpToolkit();
    ChannelHeader header;
    for (int tenths = 7; tenths <= 15; ++tenths) {
        const int width = patternGeometry(tenths, nullptr).channelWidth;
        // One header object is placed again and again, so each place call must reposition every
        // part, whatever channel and width came before.
        for (int channel : {0, 9, 23}) {
            header.place(channel, width);
            const sf::FloatRect number = header.title().getGlobalBounds();
            const sf::FloatRect panel = header.panelBounds();
            const float recordRight = float(header.record.x() + header.record.width());
            // The number needs a gap of at least 2 units after the record toggle, while at the
            // right it may touch the panel's edge.
            EXPECT_GE(number.left, recordRight + 2) << tenths << " " << channel;
            EXPECT_LE(number.left + number.width, panel.left + panel.width)
                << tenths << " " << channel;
            EXPECT_GE(header.solo.x(), header.mute.x() + header.mute.width()) << tenths;
            EXPECT_GE(header.record.x(), header.solo.x() + header.solo.width()) << tenths;
        }
    }
}

TEST(ColumnText, OneLinePerRowInTheFourKinds)
{
    // Cells lie row by row, so channel 5 of row r is at r * kChannelCount + 5. The other cells
    // keep their default value, and the last check needs that value to read as empty.
    PatternCell cells[3 * kChannelCount];
    // Note 61 is 5 * 12 + 1, hence C# in octave 5. A natural gets a space where the sharp sign
    // would stand, so 127 = 10 * 12 + 7 reads G 10.
    cells[0 * kChannelCount + 5] = {61, 2, 45, 'H', 53};
    cells[1 * kChannelCount + 5] = {kNoteOff, kEmpty, kEmpty, kEmpty, 0};
    // Volume 0 is a real value and must print as 0; only kEmpty leaves the line blank. The
    // effect's parameter is printed without padding, as in D7.
    cells[2 * kChannelCount + 5] = {127, kEmpty, 0, 'D', 7};
    ColumnStrings s;
    buildColumnStrings(cells, 3, 5, s);
    EXPECT_EQ(s.note, "C#5\n==\nG 10\n");
    EXPECT_EQ(s.instrument, "2\n\n\n");
    EXPECT_EQ(s.volume, "45\n\n0\n");
    EXPECT_EQ(s.effect, "H53\n\nD7\n");
    // The same strings are filled a second time, so the builder has to replace the old text and
    // not append to it.
    buildColumnStrings(cells, 3, 4, s);
    EXPECT_EQ(s.note, "\n\n\n") << "an empty channel still has a line per row";
}

TEST_F(PatternScreenTest, ZoomFromCtrlWheelAndTheEditMenuKeepsTheCursorCell)
{
    // Column indices run through all channels at four per channel, so 9 is channel 2, column 1.
    // The index does not depend on the zoom, which is why it must survive the change.
    editor->setCursorColumnIndex(9);
    editor->setCursorRow(5);
    frame(400, 400, [](UiInput& in) {
        in.setKey(UiKey::Ctrl);
        in.wheelY = -3;
    });
    EXPECT_EQ(editor->geometry().zoomTenths, 7);
    EXPECT_EQ(editor->geometry().channelWidth, 68);
    EXPECT_EQ(editor->cursor().columnIndex(), 9);
    EXPECT_EQ(editor->cursorRow(), 5);
    // The grid quads follow the new width: 24 channels of 68.
    const sf::Vertex* background = editor->grid().gridVertices().data();
    // Vertex 1 is the background quad's right-hand corner, so its x is the full grid width: 24 *
    // 68 = 1632.
    EXPECT_FLOAT_EQ(background[1].position.x, 24 * 68);

    // "Zoom +" twice from 0.7 and once more: 0.9, 1.1, then Ctrl+wheel to the top.
    ContextMenu& menu = *editor->editMenu();
    for (int i = 0; i < 2; ++i) {
        menu.openAt(shell.inputRecord, 300, 40);
        // The item's position is read only after openAt has placed the menu. Three item heights
        // plus 12 land in the fourth entry, and the button release alone triggers it.
        const int y = menu.y() + ContextMenu::kItemHeight * 3 + 12;
        frame(menu.x() + 10, y, [&](UiInput& in) {
            in.leftReleased = true;
            in.mouseMain = sf::Vector2f(float(menu.x() + 10), float(y));
        });
    }
    EXPECT_EQ(editor->geometry().zoomTenths, 11);
    frame(400, 400, [](UiInput& in) {
        in.setKey(UiKey::Ctrl);
        in.wheelY = 9;
    });
    EXPECT_EQ(editor->geometry().channelWidth, 148);
    EXPECT_EQ(editor->geometry().cellWidthUnit, 37);
}

TEST_F(PatternScreenTest, HighlightEveryFourRowsOn64)
{
    editor->setRowHighlight(4);
    const auto& v = editor->grid().gridVertices();
    // One background quad, 64 / 4 = 16 highlighted rows and 24 separators, stored in that order.
    // That makes 41 quads of four vertices, 164 in all.
    ASSERT_EQ(editor->grid().gridQuadCount(), 1u + 16u + 24u);
    EXPECT_EQ(v.size(), 4u * 16u + 100u);
    const float rowHeight = float(editor->geometry().rowHeight);
    EXPECT_EQ(v[0].color, test::testColour(Colour::patternbg));
    EXPECT_FLOAT_EQ(v[2].position.y, 64 * rowHeight);
    for (int i = 0; i < 16; ++i) {
        // The first four vertices belong to the background, so stripe 3 starts at vertex 16 and
        // lies on row 12.
        const sf::Vertex* q = &v[std::size_t(4 + 4 * i)];
        EXPECT_EQ(q->color, test::testColour(Colour::patternbgodd));
        EXPECT_FLOAT_EQ(q[0].position.y, float(4 * i) * rowHeight) << i;
        EXPECT_FLOAT_EQ(q[2].position.y - q[0].position.y, rowHeight);
    }
    // Skips the background and 16 stripes (68 vertices), then 23 separators (92), to reach the
    // last one at 160. It stands at the left edge of channel 23 and is one unit wide.
    const sf::Vertex* separator = &v[4 * 17 + 4 * 23];
    EXPECT_EQ(separator->color, test::testColour(Colour::patterncolumseparator));
    EXPECT_FLOAT_EQ(separator[0].position.x, 23 * 100);
    EXPECT_FLOAT_EQ(separator[1].position.x - separator[0].position.x, 1);
}

TEST_F(PatternScreenTest, CursorKeysClampAtThePatternAndTheLastChannel)
{
    key(sf::Keyboard::Up);
    EXPECT_EQ(editor->cursorRow(), 0) << "Up on row 0";
    EXPECT_EQ(shell.engine().row.load(), 0u);
    key(sf::Keyboard::PageDown);
    EXPECT_EQ(editor->cursorRow(), editor->scroll().pageRows);
    EXPECT_EQ(int(shell.engine().row.load()), editor->scroll().pageRows);
    // Tab adds four columns: 23 presses reach column 92, and the next would give 96, which is held
    // at the last column, 95. Shift+Tab then goes back four, to 91, in channel 22.
    for (int i = 0; i < 30; ++i)
        key(sf::Keyboard::Tab);
    EXPECT_EQ(editor->cursor().channel, 23) << "Tab on channel 23";
    EXPECT_EQ(editor->cursor().columnIndex(), 95);
    EXPECT_TRUE(editor->recordMarked(23)) << "the cursor's channel becomes the input channel";
    EXPECT_FALSE(editor->recordMarked(0));
    key(sf::Keyboard::Tab, true);
    EXPECT_EQ(editor->cursor().columnIndex(), 91);
    for (int i = 0; i < 5; ++i)
        key(sf::Keyboard::Down, true);
    // Shift+Down grows the selection and leaves the cursor row where it was. endRow is exclusive,
    // so five presses cover six rows.
    EXPECT_EQ(editor->selection().firstRow(), editor->cursorRow());
    EXPECT_EQ(editor->selection().endRow(), editor->cursorRow() + 6);

    // While the song plays the keys leave the cursor alone.
    const int row = editor->cursorRow();
    {
        EngineLock guard(shell.engine().lock);
        startPlayback(shell.engine());
    }
    key(sf::Keyboard::Down);
    EXPECT_EQ(editor->cursor().columnIndex(), 91);
    EXPECT_NE(editor->cursorRow(), row + 1);
}

TEST_F(PatternScreenTest, WheelStopsWithSixEmptyRowsAboveRowZero)
{
    const int margin = editor->scroll().marginRows;
    ASSERT_GT(margin, 6) << "768 units leave room for more than six margin rows";
    frame(400, 400, [](UiInput& in) { in.wheelY = -10; });
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, 20);
    for (int i = 0; i < 40; ++i)
        frame(400, 400, [](UiInput& in) { in.wheelY = 3; });
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, float(margin - 6));
    const sf::View& v = editor->views().grid;
    // The view's top in rows is scrollRow minus the margin: (margin - 6) - margin = -6.
    const float top = v.getCenter().y - v.getSize().y / 2;
    EXPECT_FLOAT_EQ(top, -6.f * float(editor->geometry().rowHeight));
    // Above the grid the wheel does nothing.
    frame(400, 100, [](UiInput& in) { in.wheelY = -5; });
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, float(margin - 6));
}

TEST_F(PatternScreenTest, OneRowPatternKeepsScrollRowZero)
{
    // With one row the usual upper limit of margin - 6 lies past the last row, so scrollRow is
    // held at 0 and the view is clamped on its own.
    useSong(1);
    for (int i = 0; i < 5; ++i)
        frame(400, 400, [](UiInput& in) { in.wheelY = -4; });
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, 0);
    key(sf::Keyboard::Down);
    EXPECT_EQ(editor->cursorRow(), 0);
    // The view stops six rows above row 0, the margin below the top notwithstanding.
    const sf::View& v = editor->views().grid;
    EXPECT_FLOAT_EQ(v.getCenter().y - v.getSize().y / 2,
                    -6.f * float(editor->geometry().rowHeight));
    EXPECT_EQ(editor->grid().rowNumberText().getString().toAnsiString(), "0\n");
}

TEST_F(PatternScreenTest, PressSelectsAndShiftPressExtends)
{
    const sf::Vector2i a = cellOnScreen(6, 3);
    frame(a.x, a.y, [](UiInput& in) {
        in.leftPressed = true;
        in.leftHeld = true;
    });
    EXPECT_EQ(editor->cursor().columnIndex(), 6);
    EXPECT_EQ(editor->cursorRow(), 3);
    EXPECT_EQ(shell.engine().row.load(), 3u);
    EXPECT_EQ(shell.inputRecord.keyboardFocus, editor->gridFocus());
    EXPECT_TRUE(editor->recordMarked(1));
    frame(a.x, a.y, [](UiInput& in) { in.leftReleased = true; });
    EXPECT_TRUE(editor->selection().single());

    // Worked out again after the first click, because moving the cursor to row 3 may have scrolled
    // the grid.
    const sf::Vector2i b = cellOnScreen(13, 7);
    frame(b.x, b.y, [](UiInput& in) {
        in.setKey(UiKey::Shift);
        in.leftPressed = true;
        in.leftHeld = true;
    });
    frame(b.x, b.y, [](UiInput& in) { in.leftReleased = true; });
    const GridSelection& s = editor->selection();
    EXPECT_EQ(s.firstColumn(), 6);
    // End values are exclusive: columns 6 to 13 and rows 3 to 7 give ends 14 and 8.
    EXPECT_EQ(s.endColumn(), 14);
    EXPECT_EQ(s.firstRow(), 3);
    EXPECT_EQ(s.endRow(), 8);
}

TEST_F(PatternScreenTest, DragSelectsAndScrollsAtTheBottomEdge)
{
    const sf::Vector2i a = cellOnScreen(0, 2);
    frame(a.x, a.y, [](UiInput& in) {
        in.leftPressed = true;
        in.leftHeld = true;
    });
    const float before = editor->scroll().scrollRow;
    // Held past the window's bottom (the pointer is grabbed while a button is down): 42
    // units below the edge zone scroll two rows a frame; inside the zone nothing scrolls.
    frame(a.x + 60, 790, [](UiInput& in) { in.leftHeld = true; });
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, before + 2);
    frame(a.x + 60, 760, [](UiInput& in) { in.leftHeld = true; });
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, before + 2);
    EXPECT_EQ(editor->selection().firstRow(), 2);
    EXPECT_GT(editor->selection().endRow(), 20);
}

TEST_F(PatternScreenTest, HeaderSliderWithCtrlSetsEveryChannel)
{
    FmEngine& e = shell.engine();
    const ChannelHeader& h = editor->header(2);
    // The Pan slider of channel 3 (index 2) at its right end: header world x -> screen x.
    const int x = editor->geometry().rowNumberWidth() + h.pan.x() + h.pan.width() - 1;
    const int y = kHeaderTop + h.pan.y() + 8;
    frame(x, y, [](UiInput& in) {
        in.setKey(UiKey::Ctrl);
        in.leftPressed = true;
        in.leftHeld = true;
    });
    frame(x, y, [](UiInput& in) { in.leftReleased = true; });
    EXPECT_GT(h.pan.value(), 240);
    for (int c = 0; c < kChannelCount; ++c) {
        // Ctrl must reach the song's stored pan, the sounding target and each header's slider
        // alike, or they would drift apart.
        EXPECT_EQ(e.channels[c].initialPan, h.pan.value()) << c;
        EXPECT_FLOAT_EQ(e.channels[c].panTarget, float(h.pan.value())) << c;
        EXPECT_EQ(editor->header(c).pan.value(), h.pan.value()) << c;
    }
    ASSERT_FALSE(shell.modified.empty());
    EXPECT_TRUE(shell.modified.back());
}

TEST_F(PatternScreenTest, SoloByTheHeaderToggleMutesEveryOtherChannel)
{
    FmEngine& e = shell.engine();
    // Channel 5 starts muted to show that solo sets the mute state and does not flip it.
    editor->setMute(5, true);
    const ChannelHeader& h = editor->header(1);
    const int x = editor->geometry().rowNumberWidth() + h.solo.x() + 4;
    const int y = kHeaderTop + h.solo.y() + 6;
    frame(x, y, [](UiInput& in) {
        in.leftPressed = true;
        in.leftHeld = true;
    });
    frame(x, y, [](UiInput& in) { in.leftReleased = true; });
    ASSERT_TRUE(editor->soloed(1));
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(e.channels[c].muted, c == 1 ? 0u : 1u) << c;
}

TEST_F(PatternScreenTest, DraggingAHeaderMovesTheChannel)
{
    FmEngine& e = shell.engine();
    ASSERT_TRUE(setCell(e, 0, 4, 0, packCell(60, 0, 50, kEmpty), kEmpty));
    editor->activate();
    // 80 units into channel 0's header; 300 more is three channels of 100, so the drop falls on
    // channel 3.
    const int title = editor->geometry().rowNumberWidth() + 80;
    frame(title, kHeaderTop + 10, [](UiInput& in) {
        in.leftPressed = true;
        in.leftHeld = true;
    });
    frame(title + 300, kHeaderTop + 10, [](UiInput& in) { in.leftHeld = true; });
    frame(title + 300, kHeaderTop + 10, [](UiInput& in) { in.leftReleased = true; });
    EXPECT_EQ(cellAt(e, 0, 4, 0).note, kEmpty);
    EXPECT_EQ(cellAt(e, 0, 4, 3).note, 60);
    // Four blank lines, the note's line and 59 more make the 64 rows.
    EXPECT_EQ(editor->grid().columnString(3, kNoteColumn), "\n\n\n\nC 5\n" + std::string(59, '\n'));
}

TEST_F(PatternScreenTest, PlaybackScrollsSmoothlyAndTheWheelWaits)
{
    FmEngine& e = shell.engine();
    {
        EngineLock guard(e.lock);
        startPlayback(e);
        setPosition(e, 0, 20, PositionMode::KeepNotes);
    }
    // Half of row 20 heard: the grid stands half a row further.
    e.samplesInRow = uint32_t(rowLengthSamples(e) / 2);
    editor->draw();
    EXPECT_NEAR(editor->scroll().scrollRow, 20.5f, 0.01f);
    EXPECT_EQ(editor->cursorRow(), 20);
    EXPECT_EQ(editor->grid().currentRow(), 20);
    // The wheel does not move a playing grid.
    frame(400, 400, [](UiInput& in) { in.wheelY = -5; });
    EXPECT_NEAR(editor->scroll().scrollRow, 20.5f, 0.01f);
    // Stopped, the cursor stays on the row playback reached.
    {
        EngineLock guard(e.lock);
        stopPlaybackEngine(e);
    }
    editor->draw();
    EXPECT_EQ(editor->cursorRow(), 20);
    // The fraction is dropped on stopping, so the grid rests on a whole row.
    EXPECT_FLOAT_EQ(editor->scroll().scrollRow, 20);
}

TEST_F(PatternScreenTest, DrawsHeadersGridAndRowNumbersInTheirViews)
{
    // The fixture has already drawn once, so the list is emptied to count the views of a single
    // draw.
    shell.flushViews.clear();
    editor->draw();
    // Background, headers, their meters, grid, row numbers, then the scroll bars in the main
    // view.
    ASSERT_EQ(shell.flushViews.size(), 6u);
    const sf::View& grid = shell.flushViews[3];
    // A viewport is a fraction of the window, so it is scaled back to units here.
    EXPECT_NEAR(grid.getViewport().top * 768.f, 168.96f, 0.01f);
    EXPECT_NEAR(grid.getViewport().left * 1366.f, 32.f, 0.01f);
    const sf::View& headers = shell.flushViews[1];
    EXPECT_FLOAT_EQ(headers.getCenter().y - headers.getSize().y / 2, -85.f);
    EXPECT_EQ(shell.flushViews[2].getCenter(), headers.getCenter()) << "the meters over them";
}

} // namespace
} // namespace quorvel
