/*
 * Shows and edits one operator through sliders built from the control table, three toggle buttons
 * and an envelope picture. load() copies an operator into the controls, update() turns input into
 * new control values and reports whether something changed, and store() writes the controls into
 * an operator the caller supplies. The panel keeps its own copy of the operator shown, from which
 * the envelope picture is refreshed. Slider i belongs to table row i throughout, and layout() has
 * to run again whenever the place or the width factor changes.
 */
#include "editors/instrument/operator_panel.h"

#include "editors/instrument/operator_controls.h"
#include "gui/draw_batch.h"
#include "gui/note_name.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace quorvel {
namespace {

constexpr char32_t kIconMuted = 0xE04F;
constexpr char32_t kIconSounding = 0xE050;
constexpr char32_t kIconLoop = 0xE028;
constexpr unsigned kIconSize = 18;

// Section titles, panel-relative at zoom 1.
struct Section {
    const char* text;
    int x, y;
};
// "LFO" must stay last: layout() takes the last section as the title that the FM slider has to
// clear.
constexpr Section kSections[] = {{"Volume envelope", 0, 30},
                                 {"Frequency", 160, 30},
                                 {"Pitch envelope", 160, 100},
                                 {"Keyboard scalings", 320, 50},
                                 {"LFO", 320, 180}};
constexpr int kSectionCount = static_cast<int>(std::size(kSections));

// The waveform tiles stand in a column of the icon atlas, one 36 x 32 tile per waveform.
sf::IntRect waveformTile(int waveform)
{
    // Waveform 3, for example, has its tile at y = 96.
    return {810, waveform * 32, 36, 32};
}

// Button texts are byte strings, so an icon's code point has to be encoded: 0xE050 becomes the
// three bytes EE 81 90.
std::string utf8(char32_t c)
{
    const sf::String s(static_cast<sf::Uint32>(c));
    const std::basic_string<sf::Uint8> bytes = s.toUtf8();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Texts shrink with the panel but do not grow with it: a factor of 1 or more gives the normal
// size, and no factor gives less than 10.
unsigned panelTextSize(float widthFactor)
{
    constexpr unsigned kSmallest = 10;
    if (widthFactor >= 1)
        return kTextSize;
    const long size = std::lround(static_cast<float>(kTextSize) * widthFactor);
    return static_cast<unsigned>(std::max<long>(kSmallest, size));
}

struct OperatorPanel::Texts {
    sf::Text title;
    std::array<sf::Text, kSectionCount> sections;
};

OperatorPanel::OperatorPanel()
    : m_muteButton(0, 0, -1, 0, kIconSounding, kIconSize),
      m_loopButton(0, 0, -1, 0, kIconLoop, kIconSize), m_ratioButton(0, 0, -1, 1, "Ratio"),
      m_texts(std::make_unique<Texts>())
{
    const OperatorControl* table = operatorControls();
    m_sliders.resize(operatorControlCount());
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        const OperatorControl& c = table[i];
        Slider& s = m_sliders[i];
        s.setLabel(c.label);
        // The range is set before the value, so that the initial value meets the slider's own
        // limits.
        s.setRange(c.min, c.max);
        s.setValue(c.initial);
    }
    const Theme& t = theme();
    m_texts->title = sf::Text("", uiResources().interfaceFont, kTextSize);
    m_texts->title.setFillColor(t[Colour::title]);
    for (int i = 0; i < kSectionCount; ++i) {
        m_texts->sections[i] = sf::Text(kSections[i].text, uiResources().interfaceFont, kTextSize);
        m_texts->sections[i].setFillColor(t[Colour::subtitle]);
    }
    setIndex(0);
    layout(0, 0, 1);
}

// Defined here, where Texts is a complete type, as the unique_ptr needs for deleting it.
OperatorPanel::~OperatorPanel() = default;

void OperatorPanel::setIndex(int index)
{
    m_index = index;
    m_texts->title.setString("Operator " + std::to_string(index + 1));
}

int OperatorPanel::px(int panelX) const
{
    // Only the offset inside the panel is scaled, not the panel's origin: with m_x = 100 and a
    // factor of 0.5, column 160 lands at 180.
    return m_x + static_cast<int>(std::lround(panelX * m_factor));
}

// The factor narrows the panel sideways only; rows keep their distances from `y` at every width.
// The order matters: sizes and positions of the texts are set before the "LFO" title is measured.
void OperatorPanel::layout(int x, int y, float widthFactor)
{
    m_x = x;
    m_y = y;
    m_factor = widthFactor;
    m_width = static_cast<int>(std::lround(kWidth * widthFactor));
    // A panel narrower than at zoom 1 draws its texts smaller in step, down to the size the
    // pattern grid uses at its smallest zoom, so titles and labels keep clear of their neighbours.
    const unsigned textSize = panelTextSize(widthFactor);
    const OperatorControl* table = operatorControls();
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        const OperatorControl& c = table[i];
        m_sliders[i].setTextSize(textSize);
        m_sliders[i].place(px(c.x), y + c.y);
        m_sliders[i].setWidth(static_cast<int>(std::lround(c.width * widthFactor)));
    }
    m_texts->title.setCharacterSize(textSize);
    for (sf::Text& section : m_texts->sections)
        section.setCharacterSize(textSize);
    m_muteButton.place(px(160) - 2, y + 5, -1, 0);
    m_loopButton.place(px(0), y + 130, -1, 0);
    m_ratioButton.place(px(271), y + 30, -1, 1);
    m_texts->title.setPosition(static_cast<float>(px(0) + 4), static_cast<float>(y + 5));
    for (int i = 0; i < kSectionCount; ++i)
        m_texts->sections[i].setPosition(static_cast<float>(px(kSections[i].x) + 4),
                                         static_cast<float>(y + kSections[i].y));
    // The "LFO" title keeps its size when the panel narrows: the FM slider beside it then starts
    // after it, keeping its right edge.
    const sf::Text& lfoTitle = m_texts->sections[kSectionCount - 1];
    const int afterTitle =
        static_cast<int>(std::ceil(lfoTitle.getPosition().x + lfoTitle.getLocalBounds().width)) + 4;
    Slider& fm = m_sliders[kControlLfoFm];
    if (fm.x() < afterTitle) {
        // The right edge is taken before the slider moves. A slider at 340 with width 120 ends at
        // 460; if the title needs it to start at 352, its width becomes 108.
        const int right = fm.x() + fm.width();
        fm.place(afterTitle, fm.y());
        fm.setWidth(right - afterTitle);
    }
    m_envelope.place(static_cast<float>(px(321)), static_cast<float>(y + 153),
                     static_cast<float>(std::lround(150 * widthFactor)), 24);
}

// The flag, the Mult slider's range and label, and the button change together here, for a loaded
// operator as well as for a click.
void OperatorPanel::setFixed(bool fixed)
{
    m_fixed = fixed;
    Slider& mult = m_sliders[kControlMult];
    mult.setRange(0, fixed ? kFixedMax : kRatioMax);
    mult.setLabel(fixed ? "Frequency" : "Mult");
    m_ratioButton.toggled = fixed;
    m_ratioButton.setText(fixed ? "Fixed" : "Ratio");
}

void OperatorPanel::setMuted(bool muted)
{
    m_muted = muted;
    m_muteButton.toggled = muted;
    m_muteButton.setText(utf8(muted ? kIconMuted : kIconSounding));
}

void OperatorPanel::setLoop(bool loop)
{
    m_loop = loop;
    m_loopButton.toggled = loop;
    m_loopButton.place(m_loopButton.x(), m_loopButton.y(), -1, 0); // the resting colours
}

void OperatorPanel::load(const InstrumentOperator& op)
{
    // The range first: a fixed frequency above 40 must not be cut to the ratio range.
    setFixed(op.fixedFrequency != 0);
    setMuted(op.muted != 0);
    setLoop(op.envelopeLoop != 0);
    const OperatorControl* table = operatorControls();
    // Sliders hold the field divided by its step, and store() multiplies it back: with a step of
    // 2, a field of 60 shows as 30 and is stored as 60. The division drops any remainder.
    for (size_t i = 0; i < m_sliders.size(); ++i)
        m_sliders[i].setValue(table[i].get(op) / table[i].step);
    // Has to follow the loop, since the note text is worked out from the slider's new value: 30
    // gives the name of note 60.
    m_sliders[kControlCenterNote].setValueText(
        std::string(noteName(m_sliders[kControlCenterNote].value() * 2)));
    m_shown = op;
    m_envelope.refresh(op);
}

// Writes into an existing operator through the table's setters and the three flags, so the caller
// passes the operator to be changed, not a blank one.
void OperatorPanel::store(InstrumentOperator& op) const
{
    const OperatorControl* table = operatorControls();
    for (size_t i = 0; i < m_sliders.size(); ++i)
        table[i].set(op, m_sliders[i].value() * table[i].step);
    op.fixedFrequency = m_fixed ? 1 : 0;
    op.muted = m_muted ? 1 : 0;
    op.envelopeLoop = m_loop ? 1 : 0;
}

bool OperatorPanel::update(UiInput& input)
{
    bool changed = false;
    // The slider's update stands left of the || so that it runs for every slider; the other way
    // round, the first change would keep the sliders after it from seeing the input.
    for (Slider& s : m_sliders)
        changed = s.update(input) || changed;
    m_muteButton.update(input);
    if (m_muteButton.clicked(input)) {
        setMuted(!m_muted);
        changed = true;
    }
    m_loopButton.update(input);
    if (m_loopButton.clicked(input)) {
        setLoop(!m_loop);
        changed = true;
    }
    m_ratioButton.update(input);
    if (m_ratioButton.clicked(input)) {
        setFixed(!m_fixed);
        changed = true;
    }
    if (changed) {
        m_sliders[kControlCenterNote].setValueText(
            std::string(noteName(m_sliders[kControlCenterNote].value() * 2)));
        // Only the panel's own copy is brought up to date, for the envelope picture. The caller,
        // told by the result, has to call store() to take the values further.
        store(m_shown);
        m_envelope.refresh(m_shown);
    }
    return changed;
}

void OperatorPanel::draw(DrawBatch& batch) const
{
    const Theme& t = theme();
    // The background goes into the batch first, so that the texts and controls added after it lie
    // on top.
    batch.addQuad(static_cast<float>(m_x), static_cast<float>(m_y), static_cast<float>(m_width),
                  kHeight, t[m_muted ? Colour::operatorbgmuted : Colour::sidebarbg]);
    batch.addText(m_texts->title);
    for (const sf::Text& text : m_texts->sections)
        batch.addText(text);
    for (const Slider& s : m_sliders)
        batch.addSlider(s);
    batch.addButton(m_muteButton);
    batch.addButton(m_loopButton);
    batch.addButton(m_ratioButton);
    const int wave = m_sliders[kControlWave].value();
    // The icon stays inside a narrowed panel.
    const int waveX = std::min(px(444), m_x + m_width - 38);
    // The picture is 36 wide and its left edge stays at least 38 before the panel's right edge,
    // which leaves 2 pixels free.
    batch.addPicture(waveformTile(wave), static_cast<float>(waveX), static_cast<float>(m_y + 2), 36,
                     32);
    m_envelope.draw(batch);
}

bool OperatorPanel::contains(int x, int y) const
{
    // The right and bottom edges are outside: for a panel at x = 0 with width 200, 199 is inside
    // and 200 is not, so panels side by side do not both claim a point.
    return x >= m_x && x < m_x + m_width && y >= m_y && y < m_y + kHeight;
}

} // namespace quorvel
