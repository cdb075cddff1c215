// The instrument-wide controls of the instrument editor: name, volume, base note, tuning, the
// transposable switch, feedback and its source, the algorithm slider, the LFO with its waveform
// icon, the switches applied on each new note and the K-effect target.
#pragma once

#include "engine/instrument.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/slider.h"
#include "gui/text_input.h"

#include <memory>

namespace quorvel {

class DrawBatch;
struct UiInput;

class GlobalControls {
  public:
    // Names of the K effect's parameters: the instrument-wide ones, then an operator's.
    static constexpr int kGlobalParameters = 8;
    static constexpr int kOperatorParameters = 17;
    static const char* parameterName(int target, int parameter);

    GlobalControls();
    ~GlobalControls();
    GlobalControls(const GlobalControls&) = delete;
    GlobalControls& operator=(const GlobalControls&) = delete;

    // The column of controls with its left edge at x, from y `top` down; the LFO, switches and
    // K block stand at the bottom, ending above `bottom`. Feedback and src stand at their own
    // place above the first operator panel.
    void layout(int x, int top, int bottom, int feedbackX, int sourceX, int feedbackY,
                float widthFactor);
    // The free band between the algorithm slider and the LFO block, for the diagram.
    int diagramTop() const { return m_diagramTop; }
    int diagramBottom() const { return m_diagramBottom; }

    void load(const Instrument& instrument);
    // Writes every instrument-wide field the controls show, the name with its 24-byte limit.
    // Routing and temperament are not the controls' to write.
    void store(Instrument& instrument) const;

    struct Changes {
        bool value = false;     // some field changed
        bool algorithm = false; // the algorithm slider moved
        bool name = false;      // the name field's text changed
    };
    Changes update(UiInput& input);
    void draw(DrawBatch& batch) const;

    // The algorithm slider shows its value, and "Custom" for the instrument's own routing.
    void setAlgorithm(int value);
    int algorithm() const { return m_algorithm.value(); }
    bool nameFocused() const { return m_name.focused(); }
    TextInput& nameField() { return m_name; }
    Slider& volume() { return m_volume; }
    Slider& feedback() { return m_feedback; }
    Slider& feedbackSource() { return m_source; }
    Slider& algorithmSlider() { return m_algorithm; }
    Slider& kTarget() { return m_kTarget; }
    Slider& kParameter() { return m_kParameter; }
    Slider& lfoWave() { return m_lfoWave; }
    Button& toggle(int i) { return m_toggles[i]; }
    CheckBox& transposable() { return m_transposable; }

  private:
    struct Texts;
    void showKTarget();

    TextInput m_name;
    Slider m_volume, m_baseNote, m_tuning;
    CheckBox m_transposable;
    Slider m_feedback, m_source;
    Slider m_algorithm;
    Slider m_lfoSpeed, m_lfoDelay, m_lfoAttack, m_lfoWave, m_lfoOffset;
    // "Reset env.", "Smooth transition", "Reset phase", "Reset LFO".
    Button m_toggles[4];
    Slider m_kTarget, m_kParameter;
    int m_diagramTop = 0;
    int m_diagramBottom = 0;
    int m_waveX = 0, m_waveY = 0;
    std::unique_ptr<Texts> m_texts;
};

} // namespace quorvel
