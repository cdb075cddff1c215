// The pattern editor screen: the 24-channel grid of the current pattern with its channel
// headers, row numbers, scroll bars and the pattern list. This class wires the parts together:
// geometry and scrolling, the grid's drawing, the headers and the list live in pattern/.
#pragma once

#include "editors/edit_menu.h"
#include "editors/instrument_numbers.h"
#include "editors/pattern/channel_header.h"
#include "editors/pattern/clipboard.h"
#include "editors/pattern/pattern_cursor.h"
#include "editors/pattern/pattern_geometry.h"
#include "editors/pattern/pattern_grid_view.h"
#include "editors/pattern/pattern_list_panel.h"
#include "editors/pattern/pattern_ops.h"
#include "editors/pattern/pattern_popups.h"
#include "editors/pattern/pattern_scroll.h"
#include "editors/screen_base.h"
#include "editors/undo/pattern_edit.h"
#include "editors/undo/row_snapshot.h"
#include "engine/pattern.h"
#include "gui/button.h"
#include "gui/context_menu.h"
#include "gui/scroll_bar.h"

#include <array>
#include <memory>

namespace quorvel {

class Popup;
struct PopupEvent;

class PatternEditor : public ScreenBase, public InstrumentNumbersFollower {
  public:
    explicit PatternEditor(ScreenShell& shell);

    void draw() override;
    void update() override;
    void activate() override;
    void handleEvent(const ScreenEvent& event) override;

    // The window's logical size changed.
    void resize(int width, int height);
    // The zoom (0.7..1.5 in tenths); the grid keeps the cursor and selection on their cells.
    void setZoom(float zoom);
    float zoom() const { return m_geometry.zoom(); }
    // The "Highlight pattern rows every" setting.
    void setRowHighlight(int rows);
    // The pattern editor's part of the side panel, drawn over the panel's background.
    void drawSidePanelPart();

    // One user action back or forward in the current pattern's history.
    void undo();
    void redo();
    const PatternHistories& histories() const { return m_histories; }
    PatternHistories& histories() { return m_histories; }
    const PatternClipboard& clipboard() const { return m_clipboard; }
    // The instrument list changed: the histories and both clipboards name the instruments anew.
    void instrumentRemoved(int index, bool recordKept) override;
    void instrumentsReordered(const std::vector<int>& permutation) override;

    // The "M" and "S" toggles to the engine's channels: without any solo every channel's muted
    // flag is its M toggle; with a solo exactly the channels without S are muted.
    void applyMuteSolo();
    // The channels' muted flags by that rule, for playback now or an export.
    std::array<bool, kChannelCount> mutedByToggles() const;
    void setMute(int channel, bool on);
    void setSolo(int channel, bool on);
    bool muted(int channel) const { return m_headers[std::size_t(channel)].muted(); }
    bool soloed(int channel) const { return m_headers[std::size_t(channel)].soloed(); }
    // Moves the cursor to row 0 of the current pattern and the engine's position there; playback
    // keeps running when it was.
    void goToPatternStart();
    // A song was loaded or created: toggles cleared, histories emptied, the view at row 0.
    void refreshSong();

    // The channel headers' "R" toggles: notes played live are written into the marked channels.
    bool recordMarked(int channel) const;
    void setRecordMarked(int channel, bool on);
    // Writes a live note (128: a note off) into the cursor row of `channel`.
    void enterNote(int note, int volume, int channel, bool fromMidi);

    // Puts the cursor on (pattern, row) in the note column of `channel` (the piano roll's double
    // click).
    void placeCursor(int pattern, int row, int channel);
    int currentPattern() const;
    int patternRows() const;
    int cursorChannel() const { return m_cursor.channel; }
    const PatternCursor& cursor() const { return m_cursor; }
    int cursorRow() const { return m_cursor.row; }
    const GridSelection& selection() const { return m_selection; }
    const PatternScroll& scroll() const { return m_scroll; }
    const PatternGeometry& geometry() const { return m_geometry; }
    const PatternViews& views() const { return m_views; }
    const PatternGridView& grid() const { return m_grid; }
    const ChannelHeader& header(int channel) const { return m_headers[std::size_t(channel)]; }
    const PatternListPanel& patternList() const { return m_list; }
    const ScrollBar& verticalBar() const { return m_verticalBar; }
    const ScrollBar& horizontalBar() const { return m_horizontalBar; }

    // Cursor moves: the row goes through the engine's position (which clamps it), the column is
    // clamped to the 96 sub-columns and the view centres the cursor's channel.
    void setCursorRow(int row);
    void setCursorColumnIndex(int index);

    // What UiInput::keyboardFocus holds while the pattern grid has the keyboard: Space and Enter
    // then still start and stop playback.
    const void* gridFocus() const { return this; }

    // The screen's menu under the top bar's Edit button.
    ContextMenu* editMenu() { return &m_editMenu.menu(); }
    ContextMenu& selectionMenu() { return m_selectionMenu; }
    ContextMenu& patternListMenu() { return m_listMenu; }

  protected:
    bool allowNotes() const override;

  private:
    FmEngine& engine() { return m_shell.engine(); }
    const FmEngine& engine() const { return m_shell.engine(); }
    const PatternCell* patternCells() const;
    bool playing() const;
    bool gridHasKeyboard() const;

    void relayout();
    void rebuildGrid();
    void refreshChannelText(int channel);
    void refreshAllChannels();
    void syncShownPattern();
    void setScrollRowClamped(float row);
    void setScrollXClamped(float x, bool updateBar);
    void updateViews();
    void placeCursorCell();
    void markInputChannel();
    void followPlayback(int mouseX);
    void selectPattern(int index);
    void moveChannel(int from, int to);

    void updateHeaders(UiInput& input);
    void updateScrollBars(UiInput& input);
    void updateWheel(UiInput& input);
    void updateGridMouse(UiInput& input);
    void updatePatternList(UiInput& input);
    void updateMenus(UiInput& input);
    void moveKey(int key, bool shift);
    void extendSelection(int columns, int rows);

    // Editing (pattern_editor_editing.cpp).
    EditContext editContext();
    CellCursor cellCursor() const;
    SelectionBounds selectionBounds() const;
    PopupContext popupContext() const;
    void applyChange(const PatternChange& change);
    void applyListChange(const PatternListChange& change);
    void syncPositionToCursor();
    bool editKey(const ScreenEvent& event);
    bool patternListKey(const ScreenEvent& event);
    void typedCharacters(UiInput& input);
    void runSelectionOp(SelectionOp op, int value1 = 0, int value2 = 0);
    void paste();
    void selectAll();
    void openCellPopup();
    void openSearch(bool repeat);
    void runPopupCommand(const PopupCommand& command);
    // The selection's and the pattern list's menus, each entry with its action.
    void buildMenus();
    void sizeButton(int action);
    void dropBlock(int column, int row, int mouseX);

    PatternGeometry m_geometry;
    PatternScroll m_scroll;
    PatternViews m_views;
    PatternGridView m_grid;
    PatternCursor m_cursor;
    GridSelection m_selection;
    std::array<ChannelHeader, kChannelCount> m_headers;
    PatternListPanel m_list;
    ScrollBar m_verticalBar;
    ScrollBar m_horizontalBar;
    Button m_clearToggles;
    EditMenu m_editMenu;
    ContextMenu m_selectionMenu;
    ContextMenu m_listMenu;
    sf::View m_rightView;

    PatternHistories m_histories{kPatternHistoryCap};
    PatternClipboard m_clipboard;
    PatternClipboard m_moveClipboard;
    PatternRowsClipboard m_patternClipboard;
    std::unique_ptr<PatternPopups> m_popups;
    PopupCommand m_lastSearch;
    bool m_lastSearchFound = false;
    bool m_moving = false;
    int m_moveColumn = 0; // the cell the block move was grabbed at
    int m_moveRow = 0;

    int m_highlight = 4;
    int m_shownPattern = -1;
    int m_shownRows = -1;
    bool m_wasPlaying = false;
    float m_rowFraction = 0; // of the playing row already heard, read under a tried lock
    bool m_selecting = false;
    int m_lastPressCell = -1;
    // Where the last left press in the grid was, on the screen, and the cell it chose.
    sf::Vector2f m_lastPressAt{-100, -100};
    int m_lastPressColumn = 0;
    int m_lastPressRow = 0;
    int m_headerDrag = -1;
    // The letters of the transposing key presses (Shift+D, E, F, R) of this frame, in capitals:
    // the text they type is theirs, not an effect letter.
    std::string m_transposeLetters;
};

} // namespace quorvel
