// The shell's side of sound: the audio output stream and its level peaks, MIDI keyboard input,
// the live notes of the computer keyboard, and the MIDI importer with the instrument library.
#pragma once

#include "exchange/midi_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

struct AudioMeters;
struct FmEngine;
struct Settings;
struct SettingsFiles;
class LiveNoteHost;
class AudioOutput;
class MidiInput;

class SoundBridge {
  public:
    SoundBridge();
    ~SoundBridge();
    SoundBridge(const SoundBridge&) = delete;
    SoundBridge& operator=(const SoundBridge&) = delete;

    // Early in start-up, before the window: the MIDI library, then the audio library (its
    // failure is written to standard error and the program runs silently).
    void startMidi();
    void startAudio(FmEngine& engine, Settings& settings);
    // The settings screen's construction: the sound-device list and the MIDI input list (a sole
    // MIDI input opens by itself).
    void buildDeviceLists(const SettingsFiles& files);
    // Late in start-up, once the settings screen listed the devices: opens the audio device the
    // settings name (or the default one).
    void openConfiguredDevice(const SettingsFiles& files);
    // Closes the stream, stops the audio library, then the MIDI library.
    void shutDown();
    bool audioAvailable() const;
    // Buffers the sound device reported as late since start-up.
    uint64_t outputUnderflows() const;
    // The output stream, for the audio export to close and reopen; null before startAudio.
    AudioOutput* audioOutput();
    // The MIDI input the settings screen lists and opens; null before startMidi.
    MidiInput* midiInput();

    // First step of every frame: at most a few MIDI events, played as live notes. True when
    // there were any.
    bool pollMidi(FmEngine& engine, LiveNoteHost& host);

    // Live notes of the computer keyboard.
    void liveNoteOn(FmEngine& engine, LiveNoteHost& host, int instrument, int note, int volume);
    void liveNoteOff(FmEngine& engine, LiveNoteHost& host, int note);
    void releaseLiveNotes(FmEngine& engine);

    // The master meter's peaks: read them, and hand back the decayed values (a peak the audio
    // thread raised meanwhile is kept).
    void takePeaks(int& left, int& right);
    // The peaks of the open stream (the channel headers read theirs), none without a stream.
    AudioMeters* meters();
    void putPeaks(int left, int right);

    // The song's length in seconds, recomputed only when the row states were rebuilt.
    double songSeconds(FmEngine& engine);
    // The song was replaced or edited: its length is measured again.
    void songChanged();

    // Imports a Standard MIDI file: 0, -2 (damaged: what was read is loaded) or -1.
    // *patternLimit, when given, tells whether the song reached 255 patterns and the rest of the
    // file was left out.
    int importMidi(FmEngine& engine, const std::string& path, const SettingsFiles& files,
                   const Settings& settings, const std::string& exeDir,
                   bool* patternLimit = nullptr);
    // The library's drums by name and note, for the MIDI export's defaults.
    std::vector<LibraryDrum> libraryDrums(const SettingsFiles& files, const std::string& exeDir);

  private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_seenLeft = 0;
    int m_seenRight = 0;
};

} // namespace quorvel
