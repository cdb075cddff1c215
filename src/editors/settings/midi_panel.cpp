#include "editors/settings/midi_panel.h"

#include "devices/midi_input.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"

namespace quorvel {

namespace {
constexpr char32_t kIconRefresh = 0xE5D5; // the icon font's "refresh"
}

MidiPanel::MidiPanel(MidiInput* midi)
    : inputs(14, 100, 10, 300, 0, false), refresh(295, 80, -1, 1, kIconRefresh, 18), m_midi(midi),
      m_title("MIDI in device", uiResources().interfaceFont, kTextSize)
{
    m_title.setFillColor(theme()[Colour::subtitle]);
    m_title.setPosition(14, 80);
    load();
}

void MidiPanel::load()
{
    inputs.clear();
    inputs.addItem("No device");
    if (m_midi)
        for (const std::string& name : m_midi->inputNames())
            inputs.addItem(name);
    inputs.select(m_midi ? m_midi->selectedEntry() : 0, true);
}

void MidiPanel::update(UiInput& input)
{
    refresh.update(input);
    if (refresh.clicked(input) && m_midi) {
        m_midi->buildMidiInputList();
        load();
        return;
    }
    const int before = inputs.current();
    const bool onScrollBar =
        inputs.scrollBarShown() && input.mouseX >= inputs.x() + inputs.width() - 8;
    const bool click = input.leftPressed && inputs.isMouseOver(input) && !onScrollBar;
    inputs.update(input);
    // A click opens the entry under it, also the one already chosen (a keyboard unplugged and
    // plugged in again); a selection moved with the keys opens its entry too.
    if (m_midi && (click || inputs.current() != before))
        m_midi->openMidiInput(inputs.current());
}

void MidiPanel::draw(DrawBatch& batch) const
{
    batch.addText(m_title);
    batch.addListBox(inputs);
    batch.addButton(refresh);
}

} // namespace quorvel
