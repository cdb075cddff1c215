/*
 * Holds the instrument-wide controls and moves their values to and from the instrument record.
 * load() copies a record into the widgets, update() runs them for one frame and reports what
 * changed, and store() writes the widget values back. The algorithm slider stands apart: load()
 * and store() leave it alone, setAlgorithm() sets it, and update() reports it through its own
 * flag. layout() positions the controls and also leaves behind the diagram's limits and the place
 * where draw() puts the waveform icon.
 */
#include "editors/instrument/global_controls.h"

#include "editors/algorithm/algorithm_presets.h"
#include "editors/algorithm/diagram_layout.h"
#include "editors/instrument/operator_panel.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/themed_text.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/Text.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace quorvel {
namespace {

// The position in these two tables is the parameter number that store() packs into controlTarget,
// so moving a name changes what existing instruments appear to control.
constexpr const char* kGlobalNames[GlobalControls::kGlobalParameters] = {
    "Volume",    "Transpose",  "Tuning",       "LFO Speed",
    "LFO Delay", "LFO Attack", "LFO Waveform", "LFO Offset"};
constexpr const char* kOperatorNames[GlobalControls::kOperatorParameters] = {
    "Volume",      "Muted",       "Waveform",          "Multiplier", "Frequency", "Quartertones",
    "Fine tuning", "Env Delay",   "Env Initial Level", "Env Attack", "Env Hold",  "Env Decay",
    "Env Sustain", "Env Release", "Env Loop",          "LFO FM",     "LFO AM"};

void setup(Slider& s, const char* label, int min, int max, int value)
{
    s.setLabel(label);
    s.setRange(min, max);
    s.setValue(value);
}

// LFO waveform tiles: 13 to a row of the icon atlas, 32 x 36 each.
sf::IntRect lfoTile(int wave)
{
    // Wave 15, for example, gives column 2 of the second row: x = 64, y = 810 + 36 = 846.
    return {(wave % 13) * 32, 810 + (wave / 13) * 36, 32, 36};
}

} // namespace

struct GlobalControls::Texts {
    sf::Text lfo = themedText("LFO", Colour::subtitle);
    sf::Text newNote = themedText("On new note :", Colour::subtitle);
    sf::Text kTitle = themedText("K pattern effect control :", Colour::subtitle);
};

const char* GlobalControls::parameterName(int target, int parameter)
{
    // The clamp keeps a number taken from the other table's range inside this one: parameter 16
    // with target 0 yields "LFO Offset", the last global name.
    if (target == 0)
        return kGlobalNames[std::clamp(parameter, 0, kGlobalParameters - 1)];
    return kOperatorNames[std::clamp(parameter, 0, kOperatorParameters - 1)];
}

GlobalControls::GlobalControls()
    : m_name(0, 0, 23, false, 1, -1, ""),
      m_transposable(0, 0, "Trans-\nposable"), m_toggles{Button(0, 0, -1, 1, "Reset env."),
                                                         Button(0, 0, -1, 1, "Smooth transition"),
                                                         Button(0, 0, -1, 1, "Reset phase"),
                                                         Button(0, 0, -1, 1, "Reset LFO")},
      m_texts(std::make_unique<Texts>())
{
    setup(m_volume, "Volume", 0, 99, 80);
    setup(m_baseNote, "Base note", -12, 12, 0);
    setup(m_tuning, "Tuning", -100, 100, 0);
    setup(m_feedback, "Feedback", 0, 99, 0);
    setup(m_source, "src", 1, 6, 1);
    // The slider's last position is the custom entry; the ones before it are numbered.
    setup(m_algorithm, "Algorithm", 0, kCustomAlgorithm, 0);
    setup(m_lfoSpeed, "Speed", 0, 99, 0);
    setup(m_lfoDelay, "Delay", 0, 99, 0);
    setup(m_lfoAttack, "Attack", 0, 99, 25);
    setup(m_lfoWave, "Waveform", 0, 19, 0);
    setup(m_lfoOffset, "Offset", 0, 31, 0);
    setup(m_kTarget, "", 0, 6, 0);
    setup(m_kParameter, "", 0, kGlobalParameters - 1, 0);
    showKTarget();
    layout(806, 40, 740, 321, 406, 34, 1);
}

// Defined here because destroying m_texts needs the complete Texts type, which this source file
// provides.
GlobalControls::~GlobalControls() = default;

void GlobalControls::layout(int x, int top, int bottom, int feedbackX, int sourceX, int feedbackY,
                            float widthFactor)
{
    m_name.place(x, top + 34);
    m_volume.place(x, top + 62);
    m_volume.setWidth(200);
    m_baseNote.place(x, top + 82);
    m_baseNote.setWidth(100);
    m_tuning.place(x, top + 102);
    m_tuning.setWidth(100);
    m_transposable.place(x + 110, top + 88);
    m_algorithm.place(x, top + 130);
    m_algorithm.setWidth(200);
    m_diagramTop = top + 154;

    // Feedback and its source stand over operator 1's panel and narrow with it.
    m_feedback.setTextSize(panelTextSize(widthFactor));
    m_source.setTextSize(panelTextSize(widthFactor));
    m_feedback.place(feedbackX, feedbackY);
    m_feedback.setWidth(static_cast<int>(std::lround(105 * widthFactor)));
    m_source.place(sourceX, feedbackY);
    m_source.setWidth(static_cast<int>(std::lround(50 * widthFactor)));

    // The diagram stands right under the algorithm slider, as tall as six levels of boxes above
    // its output bar need, and the LFO block follows it; only a window too short for that
    // squeezes the diagram, with the block standing on the bottom.
    // (The block below the bar: 26 to the LFO sliders, five of them and the title of the
    // switches, two rows of switches and the K title, the K sliders.)
    constexpr int kBelowBar = 26 + 128 + 68 + 20;
    // With top = 40 the diagram starts at 194, and six levels of 37 plus 12 and the bar's 28 put
    // the natural bar end at 456.
    const int naturalBar =
        m_diagramTop + kBoxCount * diagram::kLevelSpacing + 12 + diagram::kBarHeight;
    // Adding the 242 units below the bar to 456 gives 698, so the default bottom of 740 is cut to
    // 698. A bottom under 698 is kept, and the diagram loses the difference.
    bottom = std::min(bottom, naturalBar + kBelowBar);
    // From the bottom up: K sliders, its title, two rows of switches, their title, the LFO.
    const int k = bottom - 20;
    m_kTarget.place(x, k);
    m_kTarget.setWidth(69);
    m_kParameter.place(x + 70, k);
    m_kParameter.setWidth(130);
    m_texts->kTitle.setPosition(static_cast<float>(x), static_cast<float>(k - 22));
    const int switches = k - 68;
    m_toggles[0].place(x + 1, switches, -1, 1);
    // Toggles 1 and 3 start where their left neighbour ends, so each neighbour is placed before
    // its width is read.
    m_toggles[1].place(x + 1 + m_toggles[0].width() + 4, switches, -1, 1);
    m_toggles[2].place(x + 1, switches + 23, -1, 1);
    m_toggles[3].place(x + 1 + m_toggles[2].width() + 4, switches + 23, -1, 1);
    m_texts->newNote.setPosition(static_cast<float>(x), static_cast<float>(switches - 22));
    const int lfo = switches - 128;
    m_texts->lfo.setPosition(static_cast<float>(x + 5), static_cast<float>(lfo - 21));
    Slider* lfoSliders[] = {&m_lfoSpeed, &m_lfoDelay, &m_lfoAttack, &m_lfoWave, &m_lfoOffset};
    for (int i = 0; i < 5; ++i) {
        lfoSliders[i]->place(x + 5, lfo + 20 * i);
        lfoSliders[i]->setWidth(150);
    }
    // The icon starts 5 units right of the LFO sliders. draw() lifts it by 8, so its 36 units run
    // from lfo + 42 to lfo + 78, centred on the Waveform slider's y of lfo + 60.
    m_waveX = x + 160;
    m_waveY = lfo + 50;
    // This mirrors the 26 counted in kBelowBar. With bottom at 698, k is 678, switches 610 and lfo
    // 482, which brings the diagram's end back to 456, the natural bar end. Changing a spacing
    // here means changing kBelowBar too.
    m_diagramBottom = lfo - 26;
}

void GlobalControls::showKTarget()
{
    const int target = m_kTarget.value();
    m_kTarget.setValueText(target == 0 ? "Global" : "Op " + std::to_string(target));
    // The parameter range depends on the target, so it is set before the label is looked up from
    // the parameter's value.
    m_kParameter.setRange(0, (target == 0 ? kGlobalParameters : kOperatorParameters) - 1);
    m_kParameter.setLabel(parameterName(target, m_kParameter.value()));
}

void GlobalControls::setAlgorithm(int value)
{
    m_algorithm.setValue(value);
    // The slider's value is read back after setting it, and the word replaces the number only at
    // the custom position. update() passes the slider's own value through here, so dragging to the
    // end shows the same text.
    if (m_algorithm.value() == kCustomAlgorithm)
        m_algorithm.setValueText("Custom");
}

void GlobalControls::load(const Instrument& instrument)
{
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly.
    const size_t length = strnlen(instrument.name, sizeof instrument.name);
    m_name.setText(std::string(instrument.name, length));
    m_volume.setValue(instrument.volume);
    m_baseNote.setValue(instrument.transpose);
    m_tuning.setValue(instrument.tuning);
    m_transposable.checked = (instrument.flags & kFlagTransposable) != 0;
    m_feedback.setValue(instrument.feedback);
    // The record counts operators from 0 while the slider shows 1 to 6; store() subtracts the 1
    // again.
    m_source.setValue(instrument.feedbackSource + 1);
    m_lfoSpeed.setValue(instrument.lfoSpeed);
    m_lfoDelay.setValue(instrument.lfoDelay);
    m_lfoAttack.setValue(instrument.lfoAttack);
    m_lfoWave.setValue(instrument.lfoWave);
    m_lfoOffset.setValue(instrument.lfoOffset);
    // The order must match m_toggles: reset envelope, smooth transition, reset phase, reset LFO.
    // The first and third have their own bytes in the record, the other two are bits in flags.
    const bool on[4] = {instrument.resetEnvelope != 0,
                        (instrument.flags & kFlagSmoothTransition) != 0, instrument.resetPhase != 0,
                        (instrument.flags & kFlagResetLfo) != 0};
    for (int i = 0; i < 4; ++i) {
        m_toggles[i].toggled = on[i];
        m_toggles[i].place(m_toggles[i].x(), m_toggles[i].y(), -1, 1);
    }
    // One byte holds both sliders: 105 splits into target 3 and parameter 9, "Env Attack" of
    // operator 3.
    m_kTarget.setValue(instrument.controlTarget / 32);
    // The range may still be the shorter global one from the instrument shown before, so it is
    // widened before the parameter is set. showKTarget() then fits it to the new target.
    m_kParameter.setRange(0, kOperatorParameters - 1);
    m_kParameter.setValue(instrument.controlTarget % 32);
    showKTarget();
}

void GlobalControls::store(Instrument& instrument) const
{
    // Clearing the whole array first and copying at most its size minus one leaves a terminating
    // zero and no remains of a longer earlier name. Text beyond that is cut.
    std::memset(instrument.name, 0, sizeof instrument.name);
    std::strncpy(instrument.name, m_name.text().c_str(), sizeof instrument.name - 1);
    instrument.volume = static_cast<uint8_t>(m_volume.value());
    instrument.transpose = static_cast<int8_t>(m_baseNote.value());
    instrument.tuning = static_cast<int8_t>(m_tuning.value());
    instrument.feedback = static_cast<uint8_t>(m_feedback.value());
    instrument.feedbackSource = static_cast<uint8_t>(m_source.value() - 1);
    instrument.lfoSpeed = static_cast<uint8_t>(m_lfoSpeed.value());
    instrument.lfoDelay = static_cast<uint8_t>(m_lfoDelay.value());
    instrument.lfoAttack = static_cast<uint8_t>(m_lfoAttack.value());
    instrument.lfoWave = static_cast<uint8_t>(m_lfoWave.value());
    instrument.lfoOffset = static_cast<uint8_t>(m_lfoOffset.value());
    instrument.resetEnvelope = m_toggles[0].toggled ? 1 : 0;
    instrument.resetPhase = m_toggles[2].toggled ? 1 : 0;
    // Only the three bits shown here are cleared and rebuilt; the other bits of flags pass through
    // unchanged.
    uint8_t flags = instrument.flags & ~(kFlagResetLfo | kFlagSmoothTransition | kFlagTransposable);
    if (m_toggles[3].toggled)
        flags |= kFlagResetLfo;
    if (m_toggles[1].toggled)
        flags |= kFlagSmoothTransition;
    if (m_transposable.checked)
        flags |= kFlagTransposable;
    instrument.flags = flags;
    // The inverse of the split in load(). The largest pair, target 6 with parameter 16, gives 208
    // and fits the byte.
    instrument.controlTarget = static_cast<uint8_t>(m_kTarget.value() * 32 + m_kParameter.value());
}

GlobalControls::Changes GlobalControls::update(UiInput& input)
{
    Changes c;
    c.name = m_name.update(input);
    Slider* sliders[] = {&m_volume,   &m_baseNote, &m_tuning,    &m_feedback, &m_source,
                         &m_lfoSpeed, &m_lfoDelay, &m_lfoAttack, &m_lfoWave,  &m_lfoOffset};
    // The update call stands left of the || so that it runs for every slider; the other way round,
    // the first change would skip the sliders after it.
    for (Slider* s : sliders)
        c.value = s->update(input) || c.value;
    if (m_transposable.update(input))
        c.value = true;
    for (Button& b : m_toggles) {
        b.update(input);
        if (b.clicked(input)) {
            b.toggled = !b.toggled;
            // The second update runs with the flipped state, within the same frame as the click.
            b.update(input);
            c.value = true;
        }
    }
    // Both sliders run every frame (hover and drag state), whichever of them changed.
    const bool target = m_kTarget.update(input);
    const bool parameter = m_kParameter.update(input);
    if (target || parameter) {
        showKTarget();
        c.value = true;
    }
    // Reported apart from c.value, because store() does not write this slider: the caller has to
    // act on an algorithm change itself.
    if (m_algorithm.update(input)) {
        setAlgorithm(m_algorithm.value());
        c.algorithm = true;
    }
    // A name edit also counts as a value change, so a caller that only checks value still learns
    // of it.
    c.value = c.value || c.name;
    return c;
}

void GlobalControls::draw(DrawBatch& batch) const
{
    batch.addTextInput(m_name);
    for (const Slider* s :
         {&m_volume, &m_baseNote, &m_tuning, &m_feedback, &m_source, &m_algorithm, &m_lfoSpeed,
          &m_lfoDelay, &m_lfoAttack, &m_lfoWave, &m_lfoOffset, &m_kTarget, &m_kParameter})
        batch.addSlider(*s);
    batch.addCheckBox(m_transposable);
    for (const Button& b : m_toggles)
        batch.addButton(b);
    batch.addText(m_texts->lfo);
    batch.addText(m_texts->newNote);
    batch.addText(m_texts->kTitle);
    // The LFO waveform's icon, and a marker where its start phase (the offset) lies.
    const auto wx = static_cast<float>(m_waveX);
    const auto wy = static_cast<float>(m_waveY - 8);
    batch.addPicture(lfoTile(m_lfoWave.value()), wx, wy, 32, 36);
    const float marker = wx + static_cast<float>(m_lfoOffset.value()) * 36.0f / 32.0f;
    batch.addQuad(marker, wy, 2, 36, theme()[Colour::waveformoffsetbar]);
}

} // namespace quorvel
