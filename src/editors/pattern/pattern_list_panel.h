// The pattern editor's part of the side panel: the list of patterns with its title and add icon,
// and the pattern-size controls under the instrument list. Positions are in the side panel's
// view.
#pragma once

#include "gui/button.h"
#include "gui/list_box.h"
#include "gui/slider.h"

#include <SFML/Graphics/Text.hpp>

namespace quorvel {

class DrawBatch;

class PatternListPanel {
  public:
    enum Action : int {
        kNone,
        kSelect,     // left release on an entry: its pattern becomes current
        kMove,       // an entry was dragged onto another row (moveFrom -> moveTo)
        kMenu,       // right press on an entry: it is current, open the list menu
        kAddPattern, // the add icon
        kResize,     // "Resize" to the size field's value
        kScaleUp,    // "Scale x2"
        kScaleDown,  // "Scale /2"
    };

    PatternListPanel();

    // Places the size controls under the instrument list, whose bottom is `listBottom`.
    void placeSizeControls(int listBottom);
    // One entry per pattern, labelled with its index.
    void setPatternCount(int count);
    void selectPattern(int index);

    // The input with the mouse in the side panel's view; one action per frame.
    Action update(UiInput& input);
    void draw(DrawBatch& batch) const;

    int patternSize() const { return size.value(); }
    int moveFrom() const { return m_moveFrom; }
    int moveTo() const { return m_moveTo; }
    bool listFocused(const UiInput& input) const { return input.keyboardFocus == &list; }

    ListBox list;
    Button add;
    Slider size;
    Button resize;
    Button scaleUp;
    Button scaleDown;

  private:
    sf::Text m_title;
    int m_moveFrom = 0;
    int m_moveTo = 0;
    int m_pressedEntry = -1;
};

} // namespace quorvel
