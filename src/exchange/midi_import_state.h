// The MIDI importer's state and its reader, shared by its two source files: midi_import.cpp (the
// file, tracks and meta events, the entry points) and midi_import_voices.cpp (cells and effects,
// the voice allocator, note and controller events). Internal to the exchange layer.
#pragma once

#include "engine/song.h"
#include "exchange/midi_import.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace quorvel::midiimport {

// ---- Reader: every read is checked against the end of the current chunk. ----

struct ByteReader {
    const uint8_t* data = nullptr;
    size_t position = 0;
    size_t end = 0;

    bool byte(uint8_t& out)
    {
        if (position >= end)
            return false;
        out = data[position++];
        return true;
    }
    bool skip(uint64_t count)
    {
        if (count > end - position) {
            position = end;
            return false;
        }
        position += static_cast<size_t>(count);
        return true;
    }
    // Standard MIDI quantities have at most 4 bytes (28 bits); a longer one is damage.
    bool quantity(uint64_t& out, bool& overlong)
    {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b))
                return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        overlong = true;
        return false;
    }
};

inline uint32_t bigEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// ---- Import state ----

struct MidiChannelState {
    int volume = 99;
    int pan = 127;
    int instrument = -1;
    int effectiveVolume = 99;
    int notesAccepted = 1;
    int poly = 1;
    int drumKit = 1;
    bool sustain = false;
    bool legato = false;
    int bendRange = 2;
};

struct ImportVoice {
    int note = 0;         // MIDI note + 1, 0 = free
    int midiChannel = -1; // -1 never used, 99 released by stealing
    int track = -1;
    int heldNote = 0;
    int velocity = 0;
    int lastBendNote = -1;
    int lastM = -1;
    int lastX = -1;
    bool initialVolumeSet = false;
    bool initialPanSet = false;
    int pendingM = -1;
    int pendingX = -1;
    int64_t countdown = 0;
    bool stolen = false;
    // A drum column: the drum last struck in it (-1 none), its row and cell volume.
    int drumNote = -1;
    int64_t drumRow = 0;
    int drumVolume = 0;
};

// How long a General MIDI drum rings before it has decayed about 20 dB, in seconds: the time its
// column stays its own before another drum may take it.
float drumRingSeconds(int note);

inline constexpr int kReleased = 99;

class MidiImporter {
  public:
    // The instruments made for drum notes, by index in the song being built.
    const std::bitset<256>& percussion() const { return m_percussion; }
    MidiImporter(FmEngine& song, const MidiImportSettings& settings, const GmLibrary& library,
                 MidiImportReport& report)
        : m_song(song), m_library(library), m_report(report),
          m_rowsPerBeat(std::clamp(settings.rowsPerQuarterNote, 1, 255)),
          m_patternSize(std::clamp(settings.defaultPatternSize, 1, kMaxRows)),
          m_preserve(settings.preserveUnquantizedNotes)
    {
    }

    void run(const uint8_t* data, size_t size);

  private:
    // ---- Cells and patterns ----
    PatternCell* cell(int64_t absolute, int channel)
    {
        if (absolute < 0)
            return nullptr;
        const int64_t pattern = absolute / m_patternSize;
        if (pattern >= static_cast<int64_t>(m_song.patternCount))
            return nullptr;
        return &cellAt(m_song, static_cast<uint32_t>(pattern),
                       static_cast<uint32_t>(absolute % m_patternSize),
                       static_cast<uint32_t>(channel));
    }
    bool appendPattern()
    {
        if (m_song.patternCount >= static_cast<uint32_t>(kMaxPatterns))
            return false;
        return insertPattern(m_song, static_cast<uint32_t>(m_patternSize), m_song.patternCount) !=
               0;
    }
    void damaged(const char* why)
    {
        if (!m_report.damaged)
            m_report.problem = why;
        m_report.damaged = true;
    }

    // ---- Effects ----
    void placeImportEffect(int slot, uint8_t letter, int value);
    void addGlobalImportEffect(uint8_t letter, int value);
    void closeLoop();
    int delayRule(int slot);

    // ---- Voices ----
    int takeSlot(int channel, int note);
    int takeDrumSlot(int note);
    int64_t drumRingRows(int note) const;
    bool drumRings(int slot) const;
    int drumNoteOfInstrument(uint8_t instrument) const;
    bool holdsNoteThisRow(int slot);
    int stealImportVoice();
    void claimSlot(int slot, int channel);
    template <class F> void forChannelSlots(int channel, F&& f)
    {
        for (int k = 0; k < kChannelCount; ++k)
            if (m_voices[k].midiChannel == channel && m_voices[k].track == m_track)
                f(k);
    }
    void noteOffAt(int slot);
    int64_t lastNoteRow(int column);
    int64_t lastEffectRow(int column, uint8_t letter, int64_t before);
    bool isPercussion(uint8_t instrument) const
    {
        return instrument != kEmpty && m_percussion[instrument];
    }

    // ---- Events ----
    int gmInstrumentFor(int number, bool percussion);
    void placeNote(int channel, int note, int velocity);
    void noteOn(int channel, int note, int velocity);
    void noteOff(int channel, int note);
    void pitchBend(int channel, int d1, int d2);
    void controller(int channel, int number, int value);
    void runCountdowns();
    bool meta(ByteReader& in);
    bool readTrack(ByteReader& in);
    void readFile(const uint8_t* data, size_t size);

    FmEngine& m_song;
    const GmLibrary& m_library;
    MidiImportReport& m_report;
    int m_rowsPerBeat; // the settings', or what a file of this program's export says
    const int m_patternSize;
    const bool m_preserve;

    uint32_t m_division = 0;
    int m_trackCount = 0;
    int m_track = 0;
    uint64_t m_tickDivider = 1;
    int m_tempo = 120;
    int64_t m_currentPattern = -1;
    int64_t m_lastCreated = -1;
    double m_position = 0;
    int64_t m_row = 0;
    int64_t m_absolute = 0;
    int64_t m_songEnd = 0;
    int64_t m_loopStart = -1;
    int64_t m_lastMessageRow = 0;
    bool m_xg = false;
    bool m_stop = false; // the pattern limit was reached
    int m_rpnMsb = 127;
    int m_rpnLsb = 127;
    MidiChannelState m_channels[16];
    ImportVoice m_voices[kChannelCount];
    struct CacheEntry {
        int number;
        bool percussion;
        int index;
    };
    std::vector<CacheEntry> m_cache;
    std::bitset<256> m_percussion;                    // instruments made for drum notes
    std::set<int64_t> m_effectRows[2][kChannelCount]; // rows of the M (0) and X (1) effects written
    // Single-track files: the last note row below m_scanRow[k] of column k (-1 none).
    int64_t m_scanRow[kChannelCount] = {};
    int64_t m_lastNoteBelow[kChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace quorvel::midiimport
