// The piano roll's pitch axis and its keyboard column: where a note stands, which note a
// position names, and the key pictures of the atlas.
#pragma once

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Text.hpp>

#include <array>

namespace quorvel {

class DrawBatch;

// 8 units a semitone; note n's bar spans y = offset + 950 - 8n .. + 8.
inline constexpr int kUnitsPerSemitone = 8;
inline constexpr int kKeyboardWidth = 58;

// Top of note n's bar for a vertical offset.
float noteTop(int note, float verticalOffset);
// The note whose bar holds y, clamped to 0..127.
int noteAtY(float y, float verticalOffset);

// The key picture of a note: one of the seven white keys C D E F G A B, or the black key; and the
// top of that picture in the column (octaves of 96 units stacked from the bottom).
sf::IntRect keyTile(int note);
float keyTop(int note, float verticalOffset);
bool isBlackKey(int note);

// The column between y = top and bottom: every key of notes 0..127, then the sounding keys again
// tinted with `highlight`, black keys last so they lie over the white ones.
void addKeyboard(DrawBatch& batch, float verticalOffset, float top, float bottom,
                 const std::array<bool, 128>& sounding, sf::Color highlight);

// The octave names on the C keys, numbered as the note names number octaves (note 60 is "C5"),
// right of the black keys so no key covers them.
class OctaveLabels {
  public:
    static constexpr int kOctaves = 11; // C0 .. C10 (note 120)
    OctaveLabels();
    // The labels of the C keys between y = top and bottom; the batch keeps pointers to them.
    void add(DrawBatch& batch, float verticalOffset, float top, float bottom);
    const sf::Text& label(int octave) const { return m_labels[size_t(octave)]; }

  private:
    std::array<sf::Text, kOctaves> m_labels;
};

} // namespace quorvel
