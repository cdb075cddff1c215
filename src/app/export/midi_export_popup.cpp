/*
 * Keeps a MIDI channel and a program for each song instrument and lets the user edit them through
 * three linked lists. meetSong() runs before a showing and fills defaults for new instruments
 * only; build() then creates the lists and show() selects the rows that the choices hold. apply()
 * carries a list event back into the choices and calls show() again, since a new instrument or
 * channel can change the other lists. List rows and table indexes are the same numbers throughout,
 * so entries must be added in index order.
 */
#include "app/export/midi_export_popup.h"

#include "app/side_panel.h"
#include "exchange/gm_names.h"
#include "gui/note_name.h"
#include "gui/popup.h"

#include <algorithm>
#include <cstring>

namespace quorvel {
namespace {

constexpr int kMidiChannels = 16;
constexpr int kPrograms = 128;

// The smaller of the stated count and the number of records, so an index below the result always
// has a record.
int instrumentsOf(const FmEngine& engine)
{
    return std::min<int>(engine.instrumentCount, static_cast<int>(engine.instruments.size()));
}

} // namespace

// The row is the channel index from 0 while the text counts from 1: row 0 reads "Ch1".
std::vector<std::string> midiChannelEntries()
{
    std::vector<std::string> entries;
    for (int c = 0; c < kMidiChannels; ++c)
        entries.push_back("Ch" + std::to_string(c + 1) +
                          (c == kMidiDrumChannel ? " Percussion" : " Melodic"));
    return entries;
}

// For drums the row is an entry and not a note: row e stands for note e + kMidiDrumFirstNote, and
// the tab parts the note's name from the drum's. For melodic channels the rows are programs
// 0..127.
std::vector<std::string> midiProgramEntries(bool drums)
{
    std::vector<std::string> entries;
    if (drums) {
        for (int e = 0; e < kMidiDrumEntries; ++e) {
            const int note = e + kMidiDrumFirstNote;
            entries.push_back(std::string(noteName(note)) + "\t" + gmDrumName(note));
        }
    } else {
        for (int p = 0; p < kPrograms; ++p)
            entries.emplace_back(gmProgramName(p));
    }
    return entries;
}

// Slots already seen keep their channel and program, so the user's choices survive a second
// showing.
void MidiExportChoices::meetSong(const FmEngine& engine, const std::vector<LibraryDrum>& drums)
{
    const int count = instrumentsOf(engine);
    bool unseen = false;
    for (int i = 0; i < count; ++i)
        unseen = unseen || !m_seen[static_cast<size_t>(i)];
    if (unseen) {
        // Defaults are worked out for the whole song, but only when a slot is new, and only the
        // new slots take them.
        const MidiExportTables defaults = defaultMidiExportTables(engine, drums);
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
            if (!m_seen[i]) {
                m_seen[i] = true;
                m_tables.channel[i] = defaults.channel[i];
                m_tables.program[i] = defaults.program[i];
            }
    }
    // Names are read afresh each time, as an instrument may have been renamed since;
    // chooseChannel() matches against them.
    m_names.assign(static_cast<size_t>(count), std::string());
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const char* name = engine.instruments[i].name;
        // strnlen() stops at the field's size, so a name that fills the field without a terminator
        // is not read past its end.
        m_names[i].assign(name, strnlen(name, sizeof engine.instruments[i].name));
    }
    // With no instruments the upper limit is max(-1, 0), so the choice becomes 0.
    m_instrument = std::clamp(m_instrument, 0, std::max(count - 1, 0));
}

void MidiExportChoices::instrumentRemoved(int index, bool recordKept)
{
    // When the record is kept no slot shifts, so the tables must stay as they are.
    if (recordKept || index < 0 || index >= static_cast<int>(m_seen.size()))
        return;
    const auto eraseSlot = [index](auto& table, auto unseen) {
        // Everything behind the removed slot moves down by one: after removing 3, old slot 4 is
        // slot 3. The freed last slot is marked unseen, so meetSong() gives it defaults when an
        // instrument arrives there.
        std::move(table.begin() + index + 1, table.end(), table.begin() + index);
        table.back() = unseen;
    };
    eraseSlot(m_tables.channel, uint8_t{0});
    eraseSlot(m_tables.program, uint8_t{0});
    eraseSlot(m_seen, false);
    // The names cover only the instruments of the last meetSong(), so they can be shorter than the
    // tables.
    if (static_cast<size_t>(index) < m_names.size())
        m_names.erase(m_names.begin() + index);
    // The choice stays on its instrument: 5 becomes 4 when 3 is removed. If the chosen one itself
    // goes, the number stays and means the instrument that moved in.
    if (m_instrument > index)
        --m_instrument;
}

// permutation[i] is the new place of old slot i: with {2, 0, 1} old slot 0 goes to 2, 1 to 0 and 2
// to 1.
void MidiExportChoices::instrumentsReordered(const std::vector<int>& permutation)
{
    const size_t count = std::min(permutation.size(), m_seen.size());
    for (size_t i = 0; i < count; ++i)
        if (permutation[i] < 0 || static_cast<size_t>(permutation[i]) >= count)
            return; // not a permutation of the first `count` slots: nothing is moved
    // Copies are read while the members are written; moving in place would overwrite slots that
    // have yet to move.
    const MidiExportTables tables = m_tables;
    const std::array<bool, 256> seen = m_seen;
    const std::vector<std::string> names = m_names;
    for (size_t i = 0; i < count; ++i) {
        const auto to = static_cast<size_t>(permutation[i]);
        m_tables.channel[to] = tables.channel[i];
        m_tables.program[to] = tables.program[i];
        m_seen[to] = seen[i];
        if (i < names.size() && to < m_names.size())
            m_names[to] = names[i];
    }
    if (static_cast<size_t>(m_instrument) < count)
        m_instrument = permutation[static_cast<size_t>(m_instrument)];
}

void MidiExportChoices::chooseInstrument(int instrument)
{
    m_instrument = std::clamp(instrument, 0, 255);
}

void MidiExportChoices::chooseChannel(int channel)
{
    const auto i = static_cast<size_t>(m_instrument);
    // Read before the channel is written, because drums() answers for the current channel.
    const bool wereDrums = drums();
    m_tables.channel[i] = static_cast<uint8_t>(std::clamp(channel, 0, kMidiChannels - 1));
    // Between two melodic channels the program keeps its meaning and is left alone. Across the
    // percussion border the same number would name something else, so a new one is suggested from
    // the instrument's name.
    if (drums() == wereDrums)
        return;
    const char* name = i < m_names.size() ? m_names[i].c_str() : "";
    const int suggested = drums() ? gmDrumEntryMatching(name) : gmProgramMatching(name);
    // A negative result means no match and becomes the first entry.
    m_tables.program[i] = static_cast<uint8_t>(std::max(suggested, 0));
}

void MidiExportChoices::chooseProgram(int program)
{
    const int last = drums() ? kMidiDrumEntries - 1 : kPrograms - 1;
    m_tables.program[static_cast<size_t>(m_instrument)] =
        static_cast<uint8_t>(std::clamp(program, 0, last));
}

namespace midi_export_popup {

MidiExportWidgets build(Popup& popup, const FmEngine& engine)
{
    const int w = popup.width();
    const int h = popup.height();
    popup.addText(10, 10,
                  "Associate the song's instruments to MIDI channels and MIDI instruments.");
    popup.addText(10, 50, "Song instrument");
    popup.addText(300, 50, "MIDI channel");
    popup.addText(600, 50, "MIDI instrument");
    ListBox& instruments = popup.addListBox({.x = 10,
                                             .y = 70,
                                             .visibleRows = 20,
                                             .width = 200,
                                             .textOffset = 4,
                                             .multipleSelection = false});
    for (int i = 0; i < instrumentsOf(engine); ++i)
        instruments.addItem(instrumentItemText(i, engine.instruments[static_cast<size_t>(i)].name,
                                               sizeof engine.instruments[0].name));
    ListBox& channels = popup.addListBox({.x = 300,
                                          .y = 70,
                                          .visibleRows = 20,
                                          .width = 200,
                                          .textOffset = 4,
                                          .multipleSelection = false});
    for (const std::string& entry : midiChannelEntries())
        channels.addItem(entry);
    ListBox& programs = popup.addListBox({.x = 600,
                                          .y = 70,
                                          .visibleRows = 20,
                                          .width = 200,
                                          .textOffset = 4,
                                          .multipleSelection = false});
    // Filled as melodic at first; show() refills it when the chosen instrument is on the
    // percussion channel.
    for (const std::string& entry : midiProgramEntries(false))
        programs.addItem(entry);
    Button& exportButton = popup.addButton(w - 90, h - 50, "Export");
    popup.setDefaultButton(exportButton);
    return {instruments, channels, programs, exportButton, popup.addButton(50, h - 50, "Cancel")};
}

void show(MidiExportWidgets& widgets, const MidiExportChoices& choices, bool scroll)
{
    if (widgets.instruments.count() == 0)
        return;
    widgets.instruments.select(choices.instrument(), scroll);
    widgets.channels.select(choices.channel(), scroll);
    ListBox& programs = widgets.programs;
    // The row count tells which kind of entries the list holds, which works only as long as
    // kMidiDrumEntries and kPrograms differ.
    const int wanted = choices.drums() ? kMidiDrumEntries : kPrograms;
    bool rebuilt = false;
    if (programs.count() != wanted) {
        programs.clear();
        for (const std::string& entry : midiProgramEntries(choices.drums()))
            programs.addItem(entry);
        rebuilt = true;
    }
    // A refilled list scrolls even if the caller asked for none, as its old position belonged to
    // other entries.
    programs.select(choices.program(), scroll || rebuilt);
}

void apply(MidiExportWidgets& widgets, const PopupEvent& event, MidiExportChoices& choices)
{
    if (event.type != PopupEvent::Type::List || widgets.instruments.count() == 0)
        return;
    if (event.from(widgets.instruments)) {
        if (widgets.instruments.current() == choices.instrument())
            return; // scrolled, not chosen
        choices.chooseInstrument(widgets.instruments.current());
    } else if (event.from(widgets.channels)) {
        if (widgets.channels.current() == choices.channel())
            return;
        choices.chooseChannel(widgets.channels.current());
    } else if (event.from(widgets.programs)) {
        if (widgets.programs.current() == choices.program())
            return;
        choices.chooseProgram(widgets.programs.current());
    } else {
        return;
    }
    // A choosing click keeps the lists where they are; a program list refilled for another
    // channel scrolls to its program, and so does the one of another instrument.
    show(widgets, choices, false);
    // Needed when both instruments are of the same kind: the list was not refilled then, so show()
    // left its position unchanged.
    if (event.from(widgets.instruments))
        widgets.programs.select(choices.program(), true);
}

} // namespace midi_export_popup
} // namespace quorvel
