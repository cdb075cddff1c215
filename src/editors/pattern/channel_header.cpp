/*
 * Lays out one channel's header for a given channel width, turns a frame of mouse input into a set
 * of change flags, and draws the result. The geometry set in place() is shared by the panel hit
 * test, the drawing and the meter, so it has to run again when the channel's number or width
 * changes. update() alters the header's own widgets and reports what happened, leaving the song's
 * data to the caller; loadFrom() goes the other way, from the channel record to the sliders.
 */
#include "editors/pattern/channel_header.h"

#include "engine/channel.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvel {
namespace {
// The panel and the meter strip share this top and height, so the two stay level.
constexpr int kPanelTop = 3;
constexpr int kPanelHeight = 81;
constexpr int kToggleWidth = 13;
} // namespace

ChannelHeader::ChannelHeader()
    : mute(0, 4, kToggleWidth, 0, "M"), solo(0, 4, kToggleWidth, 0, "S"),
      record(0, 4, kToggleWidth, 0, "R"), pan(0, 24, 0, 255, 127, 94, 1, "Pan"),
      volume(0, 44, 0, 99, 99, 94, 1, "Vol"), reverb(0, 64, 0, 99, 99, 94, 1, "Rev"),
      m_title("", uiResources().interfaceFont, kTextSize)
{
    // These colours are copied into the shapes once, whereas drawMeter() reads the theme at each
    // draw. The title keeps a pointer to the interface font, which therefore has to outlive the
    // header.
    const Theme& t = theme();
    m_panel.setFillColor(t[Colour::topbarbg]);
    m_panel.setOutlineColor(t[Colour::focusoutline]);
    m_panel.setOutlineThickness(1);
    m_title.setFillColor(t[Colour::title]);
    place(0, 100);
}

void ChannelHeader::place(int channel, int channelWidth)
{
    m_x = channel * channelWidth;
    m_width = channelWidth;
    // The panel is a channel wide less its meter strip; the controls keep their size at every
    // zoom, so a narrow channel's sliders shrink with it.
    m_panel.setPosition(float(m_x + 5), float(kPanelTop));
    m_panel.setSize({float(channelWidth - 6), float(kPanelHeight)});
    // The toggles close up in narrow channels, and the number stands after them, right of the
    // "R" and inside the panel, in a smaller size where even that is too tight.
    const bool narrow = channelWidth < 88;
    const int toggleWidth = narrow ? kToggleWidth - 2 : kToggleWidth;
    mute.place(m_x + 6, 4, toggleWidth, 0);
    const int toggleStep = mute.width() + (narrow ? 0 : 1);
    solo.place(m_x + 6 + toggleStep, 4, toggleWidth, 0);
    record.place(m_x + 6 + 2 * toggleStep, 4, toggleWidth, 0);
    const float afterToggles = float(record.x() + record.width() + 3);
    const float panelRight = float(m_x + channelWidth - 3);
    m_title.setString(std::to_string(channel + 1));
    unsigned size = kTextSize;
    // Starting again from the full size lets the number grow back when the channel widens; the
    // loop below stops at 9 even if the number still does not fit.
    m_title.setCharacterSize(size);
    while (size > 9 && afterToggles + m_title.getLocalBounds().width > panelRight)
        m_title.setCharacterSize(--size);
    // The number stands 63 pixels in, moves left if it would cross panelRight, but not past
    // afterToggles, which wins. In channel 0 at width 100, a number 10 wide gets min(63, 97 - 10)
    // = 63 and one 40 wide gets 57.
    const float titleX = std::min(float(m_x + 63), panelRight - m_title.getLocalBounds().width);
    m_title.setPosition(std::round(std::max(afterToggles, titleX)), 4);
    const int sliderWidth = channelWidth - 7;
    for (Slider* s : {&pan, &volume, &reverb}) {
        s->place(m_x + 6, s->y());
        s->setWidth(sliderWidth);
    }
}

bool ChannelHeader::panelContains(float x, float y) const
{
    // SFML's bounds include the one-pixel outline, so the hit area runs from m_x + 4 up to m_x +
    // channelWidth and leaves out the meter strip.
    return m_panel.getGlobalBounds().contains(x, y);
}

unsigned ChannelHeader::update(UiInput& input)
{
    unsigned changes = kNoChange;
    const bool press = input.leftPressed;
    bool onControl = false;
    for (Button* b : {&mute, &solo, &record}) {
        b->update(input);
        onControl = onControl || b->hovered;
        if (b->clicked(input)) {
            b->toggled = !b->toggled;
            changes |= b == &mute ? kMute : b == &solo ? kSolo : kRecord;
        }
    }
    // Turning one on clears the other, but the flags name the clicked toggle alone: with S on, a
    // click on M gives kMute without kSolo, so the caller must read soloed() too.
    if ((changes & kMute) && mute.toggled)
        solo.toggled = false;
    if ((changes & kSolo) && solo.toggled)
        mute.toggled = false;
    if (changes & (kMute | kSolo)) {
        // The other toggle's colours follow its new state.
        mute.update(input);
        solo.update(input);
    }
    if (pan.update(input))
        changes |= kPan;
    if (volume.update(input))
        changes |= kVolume;
    if (reverb.update(input))
        changes |= kReverb;
    // A dragged slider counts even when the mouse has left it, so its drag is not taken for a
    // press on the panel.
    onControl = onControl || pan.hovered || volume.hovered || reverb.hovered || pan.dragging ||
                volume.dragging || reverb.dragging;
    if (press && !onControl && panelContains(float(input.mouseX), float(input.mouseY)))
        changes |= kPanelPressed;
    return changes;
}

void ChannelHeader::loadFrom(const Channel& channel)
{
    pan.setValue(channel.initialPan);
    volume.setValue(channel.initialVolume);
    reverb.setValue(channel.initialReverb);
}

void ChannelHeader::draw(DrawBatch& batch) const
{
    batch.addRect(m_panel);
    batch.addText(m_title);
    batch.addButton(mute);
    batch.addButton(solo);
    batch.addButton(record);
    batch.addSlider(pan);
    batch.addSlider(volume);
    batch.addSlider(reverb);
}

void ChannelHeader::drawMeter(DrawBatch& batch) const
{
    // The meter: a strip left of the panel lit from the bottom, on a square-root scale so quiet
    // channels still show.
    const Theme& t = theme();
    const float x = float(m_x + 1);
    batch.addQuad(x, kPanelTop, 3, kPanelHeight, t[Colour::vumeterbg]);
    // A level of 8192 gives sqrt(0.25) = 0.5, so 41 of the 81 pixels light up, in the low colour.
    // The whole bar takes one colour, chosen by the scaled fraction: 0.6 is passed at a level of
    // about 11800 and 0.9 at about 26500.
    const float fraction = std::sqrt(std::clamp(float(m_level) / 32768.f, 0.f, 1.f));
    const float lit = std::round(fraction * kPanelHeight);
    if (lit > 0) {
        const Colour c = fraction > 0.9f   ? Colour::vumeterbarhigh
                         : fraction > 0.6f ? Colour::vumeterbarmedium
                                           : Colour::vumeterbarlow;
        batch.addQuad(x, kPanelTop + kPanelHeight - lit, 3, lit, t[c]);
    }
}

} // namespace quorvel
