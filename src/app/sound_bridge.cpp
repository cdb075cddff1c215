/*
 * Keeps the audio output, the MIDI input and the live notes in one State and forwards the shell's
 * calls to them. The audio and MIDI objects exist only after their start calls; until then the
 * calls that need them do nothing or return false, zero or null. Notes from the MIDI input and
 * from the computer keyboard go through the same LiveNotes. The song length is cached here, and
 * MIDI import and the drum list read the instrument library through a lookup built for each call.
 */
#include "app/sound_bridge.h"

#include "config/settings.h"
#include "devices/audio_output.h"
#include "devices/live_notes.h"
#include "devices/midi_input.h"
#include "engine/fm_engine.h"
#include "engine/song.h"
#include "exchange/midi_import.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/load_result.h"

#include <algorithm>
#include <iostream>

namespace quorvel {

namespace {

// gmlist.ini and the instrument library for the MIDI importer.
class LibraryLookup final : public GmLibrary {
  public:
    // Keeps a reference to the ini document, which must outlive the lookup; the callers below use
    // it only within one call.
    LibraryLookup(const IniDocument& gmList, std::string libraryDir)
        : m_gmList(gmList), m_libraryDir(std::move(libraryDir))
    {
    }
    std::string gmListValue(bool percussion, const std::string& key) const override
    {
        // A key absent from its section reads as "0".
        return m_gmList.value(percussion ? "percussion" : "melodic", key, "0");
    }
    bool loadLibraryInstrument(const std::string& name, Instrument& out) const override
    {
        // Plain concatenation, so the folder must end in a slash: "instruments/" and "piano" give
        // "instruments/piano.qrvi".
        const auto bytes = readWholeFile(m_libraryDir + name + ".qrvi");
        if (!bytes)
            return false;
        // The loader fills an engine slot; a bare record holder is enough for that.
        FmEngine holder;
        const int code = loadInstrument(holder, *bytes, 0);
        // A damaged file still counts as long as it yielded an instrument; the empty check guards
        // the index below. On failure `out` keeps its old contents.
        if ((code != kLoadOk && code != kLoadDamaged) || holder.instruments.empty())
            return false;
        out = holder.instruments[0];
        return true;
    }

  private:
    const IniDocument& m_gmList;
    std::string m_libraryDir;
};

} // namespace

// Members are destroyed in reverse order, so the output and the input go before the backends they
// were built on. Keep each backend declared above its user.
struct SoundBridge::State {
    std::unique_ptr<AudioBackend> audioBackend;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<MidiBackend> midiBackend;
    std::unique_ptr<MidiInput> midi;
    LiveNotes live;

    double songSeconds = 0;
    bool songSecondsValid = false;
};

SoundBridge::SoundBridge() : m_state(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
SoundBridge::~SoundBridge() = default;

void SoundBridge::startMidi()
{
    m_state->midiBackend = portmidiBackend();
    m_state->midi = std::make_unique<MidiInput>(*m_state->midiBackend);
    m_state->midi->start();
}

void SoundBridge::startAudio(FmEngine& engine, Settings& settings)
{
    m_state->audioBackend = portaudioBackend();
    m_state->audio =
        std::make_unique<AudioOutput>(engine, *m_state->audioBackend, settings, std::cerr);
    m_state->audio->start();
}

void SoundBridge::buildDeviceLists(const SettingsFiles& files)
{
    if (m_state->audio)
        m_state->audio->buildOutputDeviceList(readAudioStartSettings(files.settingsIni));
    if (m_state->midi)
        m_state->midi->buildMidiInputList();
}

void SoundBridge::openConfiguredDevice(const SettingsFiles& files)
{
    if (m_state->audio && m_state->audio->available())
        m_state->audio->openConfiguredAudioDevice(readAudioStartSettings(files.settingsIni));
}

void SoundBridge::shutDown()
{
    if (m_state->audio)
        m_state->audio->shutdown();
    if (m_state->midi)
        m_state->midi->shutdown();
}

bool SoundBridge::audioAvailable() const
{
    return m_state->audio && m_state->audio->available();
}

uint64_t SoundBridge::outputUnderflows() const
{
    return m_state->audio ? m_state->audio->outputUnderflows() : 0;
}

AudioOutput* SoundBridge::audioOutput()
{
    return m_state->audio.get();
}

MidiInput* SoundBridge::midiInput()
{
    return m_state->midi.get();
}

bool SoundBridge::pollMidi(FmEngine& engine, LiveNoteHost& host)
{
    return m_state->midi && m_state->midi->pollMidiInput(m_state->live, engine, host) > 0;
}

void SoundBridge::liveNoteOn(FmEngine& engine, LiveNoteHost& host, int instrument, int note,
                             int volume)
{
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    quorvel::liveNoteOn(m_state->live, engine, host, instrument, note, volume, false);
}

void SoundBridge::liveNoteOff(FmEngine& engine, LiveNoteHost& host, int note)
{
    quorvel::liveNoteOff(m_state->live, engine, host, note, false);
}

void SoundBridge::releaseLiveNotes(FmEngine& engine)
{
    quorvel::releaseLiveNotes(m_state->live, engine);
}

AudioMeters* SoundBridge::meters()
{
    // Points into the AudioOutput, so it is valid only while that object lives.
    return m_state->audio ? &m_state->audio->meters : nullptr;
}

void SoundBridge::takePeaks(int& left, int& right)
{
    if (!m_state->audio) {
        left = right = 0;
        return;
    }
    left = m_state->audio->meters.masterLeft.read();
    right = m_state->audio->meters.masterRight.read();
    // Remembered for putPeaks, which has to follow a takePeaks to have a current value to compare
    // with.
    m_seenLeft = left;
    m_seenRight = right;
}

void SoundBridge::putPeaks(int left, int right)
{
    if (!m_state->audio)
        return;
    // Passes the level read earlier along with the decayed one: if 900 was read and decays to 800
    // while the audio thread raises the peak to 1000, the 1000 stays.
    m_state->audio->meters.masterLeft.lower(m_seenLeft, left);
    m_state->audio->meters.masterRight.lower(m_seenRight, right);
}

double SoundBridge::songSeconds(FmEngine& engine)
{
    State& s = *m_state;
    // Measures again after songChanged, and also whenever the engine's row states are marked
    // invalid. The flag is a plain integer in the engine, hence the atomic_ref for the load.
    if (!s.songSecondsValid || !std::atomic_ref<uint32_t>(engine.rowStateValid).load()) {
        s.songSeconds = songLength(engine);
        s.songSecondsValid = true;
    }
    return s.songSeconds;
}

void SoundBridge::songChanged()
{
    m_state->songSecondsValid = false;
}

int SoundBridge::importMidi(FmEngine& engine, const std::string& path, const SettingsFiles& files,
                            const Settings& settings, const std::string& exeDir, bool* patternLimit)
{
    MidiImportSettings import;
    import.rowsPerQuarterNote = settings.rowsPerQuarterNote;
    import.defaultPatternSize = settings.defaultPatternSize;
    import.preserveUnquantizedNotes = settings.preserveUnquantizedNotes;
    const LibraryLookup library(files.gmListIni, exeDir + "instruments/");
    MidiImportReport report;
    const int code = importMidiFile(engine, path, import, library, &report);
    // Written on failure too, as false, so the caller never reads a stale value.
    if (patternLimit)
        *patternLimit = code == kMidiImportOk && report.patternLimit;
    // Every importer error becomes the same code here; the distinction between them is not passed
    // on.
    if (code != kMidiImportOk)
        return kLoadUnreadable;
    return report.damaged ? kLoadDamaged : kLoadOk;
}

std::vector<LibraryDrum> SoundBridge::libraryDrums(const SettingsFiles& files,
                                                   const std::string& exeDir)
{
    const LibraryLookup library(files.gmListIni, exeDir + "instruments/");
    return quorvel::libraryDrums(library);
}

} // namespace quorvel
