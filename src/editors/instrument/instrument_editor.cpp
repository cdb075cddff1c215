// Sections: construction and layout; activate and writing back; the frame; keys; undo; drawing.
// The commands on the instrument list, the clipboards, the files and the temperament popup are in
// instrument_editor_commands.cpp.
#include "editors/instrument/instrument_editor.h"

#include "editors/algorithm/algorithm_presets.h"
#include "editors/instrument/operator_controls.h"
#include "engine/fm_engine.h"
#include "engine/voice.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <SFML/Window/Keyboard.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace quorvel {
namespace {

constexpr int kSidePanelWidth = 215;
constexpr int kPanelLeft = 10;
constexpr int kPanelTop = 56;
constexpr int kPanelGap = 6;
constexpr int kColumnWidth = 262;  // the global controls and the diagram
constexpr int kListButtonX = 1077; // in the side panel's view, below the instrument list

void copyRouting(const Instrument& from, Instrument& to)
{
    for (int k = 0; k < kOperatorCount; ++k) {
        to.operators[k].mixSource = from.operators[k].mixSource;
        to.operators[k].modulatorA = from.operators[k].modulatorA;
        to.operators[k].modulatorB = from.operators[k].modulatorB;
    }
    std::memcpy(to.busSources, from.busSources, sizeof to.busSources);
}

} // namespace

// --- Construction and layout ----------------------------------------------------------------

InstrumentEditor::InstrumentEditor(ScreenShell& shell)
    : ScreenBase(shell, Colour::blockbg), m_buttons{Button(0, 0, -1, 4, "Save"),
                                                    Button(0, 0, -1, 4, "Load"),
                                                    Button(0, 0, -1, 4, "Temperament"),
                                                    Button(0, 0, -1, 4, "Add"),
                                                    Button(0, 0, -1, 4, "Remove unused")}
{
    for (int k = 0; k < kOperatorCount; ++k)
        m_panels[static_cast<size_t>(k)].setIndex(k);
    m_shell.addPopupOwner(*this);
    // The instrument list's menu acts on its current instrument; removing asks first.
    m_instrumentMenu.addItem("Copy",
                             [this] { copyInstrument(m_shell.instrumentList().current()); });
    m_instrumentMenu.addItem("Paste",
                             [this] { pasteInstrument(m_shell.instrumentList().current()); });
    m_instrumentMenu.addItem("Remove",
                             [this] { m_shell.popup().show(PopupKind::RemoveInstrument); });
    // The operator menu acts on the operator it was opened over; an envelope is copied with
    // its operator.
    m_operatorMenu.addItem("Copy operator", [this] { copyOperator(m_menuOperator); });
    m_operatorMenu.addItem("Paste operator", [this] { pasteOperator(m_menuOperator); });
    m_operatorMenu.addItem("Copy envelope", [this] { copyOperator(m_menuOperator); });
    m_operatorMenu.addItem("Paste envelope", [this] { pasteEnvelope(m_menuOperator); });
    layout();
}

void InstrumentEditor::resize(int width, int height)
{
    ScreenBase::resize(width, height);
    layout();
}

void InstrumentEditor::layout()
{
    const int w = width();
    const int h = height();
    // Narrow windows stretch the panels less; the zoom widens them where there is room. Heights
    // stay, so every text keeps its size and sharpness.
    const float narrow = w < 1600 ? std::clamp(1 - (1600 - w) * 0.0005f, 0.8f, 1.0f) : 1.0f;
    const int room = w - kSidePanelWidth - kColumnWidth - kPanelLeft - 2 * kPanelGap - 8;
    const float widest = static_cast<float>(room) / (2 * OperatorPanel::kWidth);
    const float factor = std::max(0.5f, std::min(m_zoom * narrow, widest));
    const int panelWidth = static_cast<int>(std::lround(OperatorPanel::kWidth * factor));
    // The third row of panels ends inside the window, also at the smallest one.
    const int rowSpacing = std::max(OperatorPanel::kHeight + 2,
                                    std::min(static_cast<int>(std::min(h, 800) * 0.3125f),
                                             (h - kPanelTop - OperatorPanel::kHeight - 2) / 2));
    for (int k = 0; k < kOperatorCount; ++k)
        m_panels[static_cast<size_t>(k)].layout(kPanelLeft + (k / 3) * (panelWidth + kPanelGap),
                                                kPanelTop + (k % 3) * rowSpacing, factor);

    const int column = kPanelLeft + 2 * (panelWidth + kPanelGap) + 4;
    // Feedback goes into operator 1: its sliders stand above that operator's panel.
    const int feedbackX = kPanelLeft + static_cast<int>(std::lround(300 * factor));
    const int sourceX = kPanelLeft + static_cast<int>(std::lround(407 * factor));
    m_globals.layout(column, 40, h - 8, feedbackX, sourceX, 34, factor);
    m_diagram.place(column, m_globals.diagramTop(), m_globals.diagramBottom());

    int x = column + 4;
    for (int i : {kSave, kLoad, kTemperament}) {
        m_buttons[i].place(x, 44, -1, 4);
        x += m_buttons[i].width() + 6;
    }
    const ListBox& list = m_shell.instrumentList();
    const int listBottom = list.y() + list.height();
    m_buttons[kRemoveUnused].place(kListButtonX, listBottom + 20, -1, 4);
    m_buttons[kAdd].place(kListButtonX + m_buttons[kRemoveUnused].width() + 8, listBottom + 20, -1,
                          4);
}

int InstrumentEditor::selected()
{
    const int count = m_shell.engine().instrumentCount;
    if (count == 0)
        return -1;
    return std::clamp(m_shell.instrumentList().current(), 0, count - 1);
}

// --- Activate and writing back --------------------------------------------------------------

void InstrumentEditor::activate()
{
    FmEngine& engine = m_shell.engine();
    // A change still waiting for the button's release belongs to the instrument it was made on.
    recordInstrument();
    m_histories.at(std::max(0, engine.instrumentCount - 1)); // one history per instrument
    const int index = selected();
    m_shown = index;
    if (index < 0)
        return;
    Instrument record;
    {
        EngineLock guard(engine.lock);
        record = engine.instruments[static_cast<size_t>(index)];
    }
    for (int k = 0; k < kOperatorCount; ++k)
        m_panels[static_cast<size_t>(k)].load(record.operators[k]);
    m_globals.load(record);
    rebuildFromRouting(m_diagram.graph(), record);
    m_diagram.relayout();
    m_globals.setAlgorithm(kCustomAlgorithm);
    m_ownRouting = record;
    m_baseline = record;
    m_changed = false;
    refreshDiagramLooks();
}

void InstrumentEditor::songReplaced()
{
    // A bank voice sounding in the old song's instrument has nothing to go back to.
    m_bankSlot = -1;
    m_changed = false;
    m_shown = -1;
    m_histories.reset(m_shell.engine().instrumentCount);
    activate();
}

void InstrumentEditor::writeBack()
{
    const int index = m_shown;
    FmEngine& engine = m_shell.engine();
    if (index < 0 || index >= engine.instrumentCount)
        return;
    {
        EngineLock guard(engine.lock);
        Instrument& record = engine.instruments[static_cast<size_t>(index)];
        for (int k = 0; k < kOperatorCount; ++k)
            m_panels[static_cast<size_t>(k)].store(record.operators[k]);
        m_globals.store(record);
        writeRouting(m_diagram.graph(), record);
        instrumentChanged(engine, index);
    }
    m_changed = true;
    refreshDiagramLooks();
    m_shell.setSongModified(true);
}

void InstrumentEditor::applyRecord(const Instrument& record)
{
    FmEngine& engine = m_shell.engine();
    const int index = m_shown;
    if (index < 0 || index >= engine.instrumentCount)
        return;
    {
        EngineLock guard(engine.lock);
        engine.instruments[static_cast<size_t>(index)] = record;
        validateInstrument(engine.instruments[static_cast<size_t>(index)]);
        instrumentChanged(engine, index);
    }
    m_changed = false;
    activate();
    m_shell.rebuildInstrumentList();
    m_shell.setSongModified(true);
}

Instrument InstrumentEditor::current()
{
    FmEngine& engine = m_shell.engine();
    EngineLock guard(engine.lock);
    if (m_shown < 0 || m_shown >= engine.instrumentCount)
        return m_baseline;
    return engine.instruments[static_cast<size_t>(m_shown)];
}

void InstrumentEditor::replaceRecord(const Instrument& record, const Instrument& before)
{
    applyRecord(record);
    // One change from what the instrument was before, so one undo brings it back.
    m_baseline = before;
    m_changed = true;
    recordInstrument();
}

void InstrumentEditor::chooseAlgorithm(int value)
{
    if (value < kPresetCount) {
        applyPreset(m_diagram.graph(), value);
    } else {
        // "Custom": the routing the instrument had when it was shown (or last drawn by hand).
        rebuildFromRouting(m_diagram.graph(), m_ownRouting);
    }
    m_diagram.relayout();
    writeBack();
}

void InstrumentEditor::refreshDiagramLooks()
{
    for (int k = 0; k < kOperatorCount; ++k)
        m_diagram.setMuted(k, m_panels[static_cast<size_t>(k)].muted());
    m_diagram.setFeedback(m_globals.feedbackSource().value() - 1, m_globals.feedback().value() > 0);
}

void InstrumentEditor::readLevels()
{
    // The highest envelope of each operator over the channels sounding this instrument. The audio
    // thread writes them under the lock; while it renders, the bars keep last frame's values
    // rather than the interface waiting for the block to end.
    FmEngine& engine = m_shell.engine();
    std::unique_lock<std::mutex> guard(engine.lock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    std::array<float, kOperatorCount> levels{};
    for (int c = 0; c < kChannelCount; ++c) {
        const Channel& channel = engine.channels[c];
        if (!channel.active || channel.instrumentIndex != m_shown)
            continue;
        for (int k = 0; k < kOperatorCount; ++k)
            levels[static_cast<size_t>(k)] = std::max(levels[static_cast<size_t>(k)],
                                                      engine.lanes.envelope[k][laneOf(engine, c)]);
    }
    guard.unlock();
    m_diagram.setLevels(levels);
}

// --- The frame ------------------------------------------------------------------------------

void InstrumentEditor::update()
{
    UiInput& input = m_shell.input();
    // The bank popup's voice sounds only while the popup is open, however it went away.
    const bool bankShown = m_shell.popup().isOpen() && m_shell.popup().kind() == PopupKind::Dx7Bank;
    if (m_bankSlot >= 0 && !bankShown) {
        endAudition();
        m_bankForm.reset();
    }
    if (selected() != m_shown)
        activate();
    if (m_shown < 0)
        return;
    handleMenus(input);
    const bool zoomed = updateZoom(input);

    bool changed = false;
    for (OperatorPanel& panel : m_panels)
        changed = panel.update(input) || changed;
    // A right press left over by the sliders (their value menu takes its own) opens the
    // operator menu of the panel under the mouse.
    if (input.rightPressed && !input.menuOpen()) {
        for (int k = 0; k < kOperatorCount; ++k) {
            if (m_panels[static_cast<size_t>(k)].contains(input.mouseX, input.mouseY)) {
                m_menuOperator = k;
                m_operatorMenu.openAt(input, input.mouseX, input.mouseY);
                break;
            }
        }
    }
    const GlobalControls::Changes global = m_globals.update(input);
    // A name typed is an edit of the record like any value: stored before the side panel's list
    // is rebuilt from the records, so the list shows the name as it now stands.
    changed = changed || global.value || global.name;
    const bool relinked = m_diagram.update(input);
    if (relinked) {
        m_globals.setAlgorithm(kCustomAlgorithm);
        Instrument routing{};
        writeRouting(m_diagram.graph(), routing);
        copyRouting(routing, m_ownRouting);
    }
    if (global.algorithm)
        chooseAlgorithm(m_globals.algorithm());
    else if (changed || relinked)
        writeBack();
    if (global.name)
        m_shell.rebuildInstrumentList();
    if (zoomed)
        layout();

    handleButtons(input);
    // A drag is one change when the button is let go; a change made without the button held
    // (the keypad or the wheel over a slider, a typed name) is finished at once. Left for later,
    // it was recorded at the next screen switch and marked a song saved since then as changed.
    if (m_changed && (input.leftReleased || !input.leftHeld))
        recordInstrument();
    readLevels();
}

bool InstrumentEditor::updateZoom(UiInput& input)
{
    if (input.wheelY == 0 || !input.key(UiKey::Ctrl) || input.mouseY <= 167 ||
        input.mouseX >= width() - kSidePanelWidth)
        return false;
    const float zoom =
        std::clamp(std::round((m_zoom + 0.1f * input.wheelY) * 10) / 10, kMinZoom, kMaxZoom);
    input.wheelY = 0; // the zoom takes the notch, not the slider under the mouse
    if (zoom == m_zoom)
        return false;
    m_zoom = zoom;
    return true;
}

void InstrumentEditor::handleMenus(UiInput& input)
{
    if (m_shown >= 0) {
        const InstrumentHistory& history = m_histories.at(m_shown);
        m_editMenu.setAvailable(m_changed || history.position() >= 2,
                                history.position() < history.size());
    }
    if (input.openMenu == &m_editMenu.menu()) {
        m_editMenu.runChosen(input);
    } else if (input.openMenu == &m_operatorMenu) {
        m_operatorMenu.update(input);
        m_operatorMenu.runChosen(input);
    }
}

void InstrumentEditor::handleButtons(UiInput& input)
{
    for (int i : {kSave, kLoad, kTemperament}) {
        m_buttons[static_cast<size_t>(i)].update(input);
        if (!m_buttons[static_cast<size_t>(i)].clicked(input))
            continue;
        if (i == kSave)
            saveCommand();
        else if (i == kLoad)
            loadCommand();
        else
            m_shell.popup().show(PopupKind::Temperament);
    }
    // The list buttons stand in the side panel's view.
    const int mouseX = input.mouseX;
    const int mouseY = input.mouseY;
    input.setMouse(input.mouseRight);
    for (int i : {kAdd, kRemoveUnused}) {
        Button& b = m_buttons[static_cast<size_t>(i)];
        b.update(input);
        if (!b.clicked(input))
            continue;
        if (i == kAdd)
            addInstrument();
        else
            removeUnused();
    }
    input.mouseX = mouseX;
    input.mouseY = mouseY;
}

// --- Keys -----------------------------------------------------------------------------------

void InstrumentEditor::handleEvent(const ScreenEvent& event)
{
    m_shell.handleNoteKeys(event, allowNotes());
    if (event.type != ScreenEvent::Type::KeyPressed || !event.control || m_globals.nameFocused())
        return;
    const bool listActive = m_shell.instrumentList().focused;
    const int index = selected();
    switch (event.key) {
    case sf::Keyboard::C:
        if (listActive)
            copyInstrument(index);
        else
            copyOperator(m_menuOperator);
        break;
    case sf::Keyboard::V:
        if (listActive && m_clipboard.filled)
            pasteInstrument(index);
        else
            pasteOperator(m_menuOperator);
        break;
    case sf::Keyboard::Z:
        undo();
        break;
    case sf::Keyboard::Y:
        redo();
        break;
    case sf::Keyboard::Delete:
        if (listActive)
            removeInstrumentAt(index);
        break;
    default:
        break;
    }
}

// --- Undo -----------------------------------------------------------------------------------

void InstrumentEditor::recordInstrument()
{
    if (!m_changed)
        return;
    m_changed = false;
    FmEngine& engine = m_shell.engine();
    if (m_shown < 0 || m_shown >= engine.instrumentCount)
        return;
    Instrument now;
    {
        EngineLock guard(engine.lock);
        now = engine.instruments[static_cast<size_t>(m_shown)];
    }
    recordChange(m_histories.at(m_shown), m_baseline, now);
    m_baseline = now;
    m_shell.setSongModified(true);
}

bool InstrumentEditor::undo()
{
    recordInstrument();
    if (m_shown < 0)
        return false;
    const std::optional<Instrument> state = undoChange(m_histories.at(m_shown));
    if (!state)
        return false;
    applyRecord(*state);
    return true;
}

bool InstrumentEditor::redo()
{
    recordInstrument();
    if (m_shown < 0)
        return false;
    const std::optional<Instrument> state = redoChange(m_histories.at(m_shown));
    if (!state)
        return false;
    applyRecord(*state);
    return true;
}

// --- Drawing --------------------------------------------------------------------------------

void InstrumentEditor::draw()
{
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    // One batch for the whole screen: the background, then every part.
    batch.addQuad(0, 32, static_cast<float>(width()), static_cast<float>(height() - 32),
                  theme()[backgroundColour()]);
    for (const OperatorPanel& panel : m_panels)
        panel.draw(batch);
    m_globals.draw(batch);
    m_diagram.draw(batch);
    for (int i : {kSave, kLoad, kTemperament})
        batch.addButton(m_buttons[static_cast<size_t>(i)]);
    m_shell.flushBatch();
}

void InstrumentEditor::drawListButtons(DrawBatch& batch) const
{
    batch.addButton(m_buttons[kAdd]);
    batch.addButton(m_buttons[kRemoveUnused]);
}

} // namespace quorvel
