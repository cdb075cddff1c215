// The header above one channel of the grid: mute, solo and record toggles, the channel's pan,
// volume and reverb sliders, its level meter, and the panel a channel is dragged by.
#pragma once

#include "gui/button.h"
#include "gui/slider.h"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>

namespace quorvel {

struct Channel;
class DrawBatch;

class ChannelHeader {
  public:
    enum Change : unsigned {
        kNoChange = 0,
        kMute = 1,
        kSolo = 2,
        kRecord = 4,
        kPan = 8,
        kVolume = 16,
        kReverb = 32,
        kPanelPressed = 64, // a press on the panel outside its controls: a channel drag begins
    };

    ChannelHeader();

    // Places the header of channel `channel` at x = channel x channelWidth (header view).
    void place(int channel, int channelWidth);
    // The frame's input with the mouse in the header view. The toggles flip on a click; M and S
    // of one channel exclude each other.
    unsigned update(UiInput& input);
    // The three sliders from the engine's channel record.
    void loadFrom(const Channel& channel);
    // The level meter: `level` is the channel's peak (0..32768) since the last frame.
    void setLevel(int level) { m_level = level; }
    void clearLevel() { m_level = 0; }
    bool panelContains(float x, float y) const;
    void draw(DrawBatch& batch) const;
    // The level meter beside the panel, drawn apart from the rest because it moves while the
    // song plays; it overlaps nothing else of the header.
    void drawMeter(DrawBatch& batch) const;

    bool muted() const { return mute.toggled; }
    bool soloed() const { return solo.toggled; }
    bool recording() const { return record.toggled; }
    void setMuted(bool on) { mute.toggled = on; }
    void setSoloed(bool on) { solo.toggled = on; }
    void setRecording(bool on) { record.toggled = on; }
    int level() const { return m_level; }
    const sf::Text& title() const { return m_title; }
    sf::FloatRect panelBounds() const { return m_panel.getGlobalBounds(); }

    Button mute;
    Button solo;
    Button record;
    Slider pan;
    Slider volume;
    Slider reverb;

  private:
    int m_x = 0;
    int m_width = 100;
    int m_level = 0;
    sf::RectangleShape m_panel;
    sf::Text m_title;
};

} // namespace quorvel
