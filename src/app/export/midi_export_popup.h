// The "MIDI export" popup: the MIDI channel and General MIDI program (or drum note) of every song
// instrument, kept for the whole run, and the popup's three lists bound to them.
#pragma once

#include "exchange/midi_export.h"

#include <array>
#include <string>
#include <vector>

namespace quorvel {

class Button;
class ListBox;
class Popup;
struct PopupEvent;

// Entries of the drum list on MIDI channel 10: MIDI notes 23..84, entry e standing for e + 23.
inline constexpr int kMidiDrumEntries = 62;
inline constexpr int kMidiDrumFirstNote = 23;

// "Ch1 Melodic" .. "Ch16 Melodic" with "Ch10 Percussion".
std::vector<std::string> midiChannelEntries();
// The 128 program names, or on the drum channel the note name, a tab and the drum's name.
std::vector<std::string> midiProgramEntries(bool drums);

class MidiExportChoices {
  public:
    // Instruments of the song not seen before in this run get the export's defaults: a drum on
    // channel 10 with its note (one named like a drum of the instrument library on that drum's),
    // the others on the other fifteen channels in turn with the program their names suggest.
    void meetSong(const FmEngine& engine, const std::vector<LibraryDrum>& drums = {});

    // The song's instrument list changed: the choices stay with their instruments. A removed
    // instrument's go (the slots above move down, the last one becomes unseen); the song's only
    // instrument keeps its record and so its choices.
    void instrumentRemoved(int index, bool recordKept);
    // Instrument i is now permutation[i].
    void instrumentsReordered(const std::vector<int>& permutation);

    void chooseInstrument(int instrument);
    // Stores the channel for the current instrument. Moving onto or off the drum channel changes
    // what the program means: it becomes the drum (or program) the instrument's name suggests,
    // else the first entry.
    void chooseChannel(int channel);
    void chooseProgram(int program);

    int instrument() const { return m_instrument; }
    int channel() const { return m_tables.channel[static_cast<size_t>(m_instrument)]; }
    int program() const { return m_tables.program[static_cast<size_t>(m_instrument)]; }
    bool drums() const { return channel() == kMidiDrumChannel; }
    const MidiExportTables& tables() const { return m_tables; }

  private:
    MidiExportTables m_tables;
    std::array<bool, 256> m_seen{};
    std::vector<std::string> m_names; // of the song last met
    int m_instrument = 0;
};

// The "MIDI export" popup's widgets.
struct MidiExportWidgets {
    ListBox& instruments; // the song's
    ListBox& channels;
    ListBox& programs; // the General MIDI programs, or the drum kit's notes on channel 10
    Button& exportButton;
    Button& cancel;
};

namespace midi_export_popup {
MidiExportWidgets build(Popup& popup, const FmEngine& engine);
// Selects the current instrument, its channel, and its program in the list the channel offers.
// `scroll`: every list scrolls its choice into view (a new showing).
void show(MidiExportWidgets& widgets, const MidiExportChoices& choices, bool scroll = true);
void apply(MidiExportWidgets& widgets, const PopupEvent& event, MidiExportChoices& choices);
} // namespace midi_export_popup

} // namespace quorvel
