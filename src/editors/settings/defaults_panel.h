// The settings screen's program options: the MIDI import's, the defaults of new songs, the start
// rule, the row highlight, the note-preview reverb and the theme file. Each control writes its
// setting as it changes; the importer, new songs and live notes read the settings from there.
#pragma once

#include "gui/check_box.h"
#include "gui/slider.h"
#include "gui/text_input.h"

#include <SFML/Graphics/Text.hpp>

#include <array>

namespace quorvel {

class DrawBatch;
struct Settings;

class DefaultsPanel {
  public:
    explicit DefaultsPanel(Settings& settings);

    void load();
    // Returns true when the row highlight changed this frame.
    bool update(UiInput& input);
    void draw(DrawBatch& batch) const;

    CheckBox preserveUnquantized;
    Slider rowsPerQuarterNote;
    Slider patternSize;
    Slider songVolume;
    CheckBox reopenLastSong;
    Slider rowHighlight;
    Slider previewReverb;
    TextInput theme;

    const sf::Text& highlightUnit() const { return m_highlightUnit; }

  private:
    void showHighlightUnit();

    Settings& m_settings;
    std::array<sf::Text, 3> m_titles;
    sf::Text m_quarterNoteRows;
    sf::Text m_highlightLabel;
    sf::Text m_highlightUnit;
    sf::Text m_themeNote;
};

} // namespace quorvel
