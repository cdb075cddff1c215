// The song settings screen: tempo, global volume, room reverberation and size, transpose, rows
// per quarter note, title, author and comments, each written to the engine as it changes (the
// tempo when its slider is let go). There is no undo for these.
#pragma once

#include "editors/screen_base.h"
#include "gui/slider.h"
#include "gui/text_input.h"

#include <SFML/Graphics/Text.hpp>

namespace quorvel {

class SongSettingsEditor : public ScreenBase {
  public:
    explicit SongSettingsEditor(ScreenShell& shell);

    void draw() override;
    void update() override;
    // Reloads every control from the song: when the screen becomes current and after a song was
    // loaded or created.
    void activate() override;

    Slider tempo;
    Slider globalVolume;
    Slider reverb;
    Slider roomSize;
    Slider transpose;
    Slider rowsPerBeat;
    TextInput title;
    TextInput author;
    TextInput comments;

    // A tempo change waits for the button's release, so a drag rebuilds the row states once.
    bool tempoPending() const { return m_tempoPending; }

  protected:
    bool allowNotes() const override;

  private:
    bool m_tempoPending = false;
    sf::Text m_quarterNoteText;
    sf::Text m_rowsText;
};

} // namespace quorvel
