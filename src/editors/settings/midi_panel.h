// The settings screen's "MIDI in device" group: "No device" and the inputs; a click opens one,
// the refresh button lists them again (so a keyboard plugged in since the start appears).
#pragma once

#include "gui/button.h"
#include "gui/list_box.h"

#include <SFML/Graphics/Text.hpp>

namespace quorvel {

class DrawBatch;
class MidiInput;

class MidiPanel {
  public:
    // `midi` is null when the program has no MIDI input at all: the list shows "No device".
    explicit MidiPanel(MidiInput* midi);

    // The list from the MIDI input's names and selected entry.
    void load();
    void update(UiInput& input);
    void draw(DrawBatch& batch) const;

    ListBox inputs;
    Button refresh;

  private:
    MidiInput* m_midi;
    sf::Text m_title;
};

} // namespace quorvel
