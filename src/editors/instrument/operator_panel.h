// One operator panel of the instrument editor: the sliders of the operator table, the mute, loop
// and Ratio / Fixed toggles, the waveform icon and the drawn envelope. The editor makes six.
#pragma once

#include "editors/instrument/envelope_view.h"
#include "engine/instrument.h"
#include "gui/button.h"
#include "gui/slider.h"

#include <memory>
#include <vector>

namespace quorvel {

class DrawBatch;
struct UiInput;

// The character size of a panel's texts at a width factor: the usual size from 1 up, smaller in
// proportion below, never under 10.
unsigned panelTextSize(float widthFactor);

class OperatorPanel {
  public:
    static constexpr int kWidth = 484;
    static constexpr int kHeight = 210;

    OperatorPanel();
    ~OperatorPanel();
    OperatorPanel(const OperatorPanel&) = delete;
    OperatorPanel& operator=(const OperatorPanel&) = delete;

    // Operator number 0..5, shown as "Operator 1".."Operator 6".
    void setIndex(int index);
    // Places the panel with its top left at (x, y); `widthFactor` stretches it across (the zoom
    // and the window's width). Heights stay; below a factor of 1 the texts shrink with it.
    void layout(int x, int y, float widthFactor);

    void load(const InstrumentOperator& op);
    // Writes every field the panel shows; the fields it does not show stay as they are.
    void store(InstrumentOperator& op) const;
    // This frame's widgets; true when a value changed.
    bool update(UiInput& input);
    void draw(DrawBatch& batch) const;

    bool contains(int x, int y) const;
    bool fixedFrequency() const { return m_fixed; }
    bool muted() const { return m_muted; }
    bool looping() const { return m_loop; }
    Slider& slider(int control) { return m_sliders[static_cast<size_t>(control)]; }
    const Slider& slider(int control) const { return m_sliders[static_cast<size_t>(control)]; }
    Button& muteButton() { return m_muteButton; }
    Button& loopButton() { return m_loopButton; }
    Button& ratioButton() { return m_ratioButton; }
    const EnvelopeView& envelope() const { return m_envelope; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return kHeight; }

  private:
    struct Texts;

    void setFixed(bool fixed);
    void setMuted(bool muted);
    void setLoop(bool loop);
    int px(int panelX) const;

    int m_index = 0;
    int m_x = 0, m_y = 0, m_width = kWidth;
    float m_factor = 1;
    bool m_fixed = false;
    bool m_muted = false;
    bool m_loop = false;
    std::vector<Slider> m_sliders;
    Button m_muteButton;
    Button m_loopButton;
    Button m_ratioButton;
    EnvelopeView m_envelope;
    InstrumentOperator m_shown{}; // what the envelope view draws
    std::unique_ptr<Texts> m_texts;
};

} // namespace quorvel
