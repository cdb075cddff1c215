#include "editors/pianoroll/piano_keyboard.h"

#include "gui/draw_batch.h"
#include "gui/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

// Per pitch class: the distance of its picture's top above the octave's bottom, and its picture
// (0..6 the white keys C..B, 7 the black key).
constexpr int kKeyY[12] = {14, 16, 28, 32, 41, 54, 56, 69, 72, 83, 88, 97};
constexpr int kKeyKind[12] = {0, 7, 1, 7, 2, 3, 7, 4, 7, 5, 7, 6};
// The atlas tiles: seven white keys 57 wide at x 0, the black key 38 x 8 below them.
constexpr int kWhiteTileTop[7] = {160, 174, 188, 203, 216, 229, 243};
constexpr int kWhiteTileHeight[7] = {14, 14, 15, 13, 13, 14, 14};
constexpr int kOctaveUnits = 96;
constexpr int kBlackKeyWidth = 38;
constexpr unsigned kLabelSize = 11;
// The key pictures are light in every icon set, whatever the theme around them: the labels take
// the black keys' colour, not a theme colour that may be as light as the keys.
const sf::Color kLabelColour(54, 58, 68);

void addKey(DrawBatch& batch, int note, float verticalOffset, float top, float bottom,
            sf::Color tint)
{
    const sf::IntRect tile = keyTile(note);
    const float y = keyTop(note, verticalOffset);
    if (y + float(tile.height) <= top || y >= bottom)
        return;
    batch.addPicture(tile, 0, y, float(tile.width), float(tile.height), tint);
}

} // namespace

float noteTop(int note, float verticalOffset)
{
    return verticalOffset + 950.0f - float(kUnitsPerSemitone * note);
}

int noteAtY(float y, float verticalOffset)
{
    // Bar n holds offset + 950 - y in (8n - 8, 8n].
    const float d = verticalOffset + 950.0f - y;
    return std::clamp(int(std::ceil(d / float(kUnitsPerSemitone))), 0, 127);
}

bool isBlackKey(int note)
{
    return kKeyKind[((note % 12) + 12) % 12] == 7;
}

sf::IntRect keyTile(int note)
{
    const int kind = kKeyKind[((note % 12) + 12) % 12];
    if (kind == 7)
        return {0, 257, 38, 8};
    return {0, kWhiteTileTop[kind], 57, kWhiteTileHeight[kind]};
}

float keyTop(int note, float verticalOffset)
{
    return verticalOffset - float((note / 12) * kOctaveUnits) - float(kKeyY[note % 12]) + 960.0f;
}

void addKeyboard(DrawBatch& batch, float verticalOffset, float top, float bottom,
                 const std::array<bool, 128>& sounding, sf::Color highlight)
{
    for (int pass = 0; pass < 2; ++pass) {
        const bool black = pass == 1;
        for (int n = 0; n < 128; ++n) {
            if (isBlackKey(n) != black)
                continue;
            const bool lit = sounding[size_t(n)];
            // A tint darkens a picture, which leaves a black key black: a sounding black key is
            // filled with lines over its picture instead (lines are drawn after pictures).
            addKey(batch, n, verticalOffset, top, bottom,
                   lit && !black ? highlight : sf::Color::White);
            if (lit && black) {
                const float y = keyTop(n, verticalOffset);
                for (float dy = 1.5f; dy < 7; dy += 1)
                    if (y + dy > top && y + dy < bottom)
                        batch.addLine(1, y + dy, 37, y + dy, highlight);
            }
        }
    }
}

OctaveLabels::OctaveLabels()
{
    for (int octave = 0; octave < kOctaves; ++octave) {
        sf::Text& t = m_labels[size_t(octave)];
        char name[8];
        std::snprintf(name, sizeof name, "C%d", octave);
        t = sf::Text(name, uiResources().condensedFont, kLabelSize);
        t.setFillColor(kLabelColour);
    }
}

void OctaveLabels::add(DrawBatch& batch, float verticalOffset, float top, float bottom)
{
    for (int octave = 0; octave < kOctaves; ++octave) {
        const int c = octave * 12;
        const sf::IntRect key = keyTile(c);
        const float y = keyTop(c, verticalOffset);
        if (y < top || y + float(key.height) > bottom)
            continue;
        // Right-aligned in the key's free part, centred on the key's height.
        sf::Text& t = m_labels[size_t(octave)];
        const sf::FloatRect ink = t.getLocalBounds();
        const float x = std::max(float(kBlackKeyWidth + 1), float(key.width - 3) - ink.width);
        t.setPosition(std::round(x - ink.left),
                      std::round(y + (float(key.height) - ink.height) / 2 - ink.top));
        batch.addText(t);
    }
}

} // namespace quorvel
