// DX7 voice data in system-exclusive files (.syx): the 32-voice bulk dump (F0 43 0n 09 20 00, 32
// packed 128-byte voices, checksum, F7: 4104 bytes) and the single-voice dump (F0 43 0n 00 01 1B,
// 155 unpacked parameters, checksum, F7: 163 bytes). The reader only decodes; dx7_voice.h turns a
// voice into an instrument record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr size_t kDx7BankFileSize = 4104;
inline constexpr size_t kDx7VoiceFileSize = 163;
inline constexpr int kDx7BankVoices = 32;
inline constexpr int kDx7NameLength = 10;

// One operator's parameters, each within the range the DX7 gives it.
struct Dx7Operator {
    std::array<uint8_t, 4> rates{};  // EG R1..R4, 0..99
    std::array<uint8_t, 4> levels{}; // EG L1..L4, 0..99
    uint8_t breakPoint = 39;         // 0..99, 39 = C3 (MIDI note 60)
    uint8_t leftDepth = 0;           // 0..99
    uint8_t rightDepth = 0;          // 0..99
    uint8_t leftCurve = 0;           // 0 -LIN, 1 -EXP, 2 +EXP, 3 +LIN
    uint8_t rightCurve = 0;
    uint8_t rateScaling = 0;         // 0..7
    uint8_t ampModSensitivity = 0;   // 0..3
    uint8_t velocitySensitivity = 0; // 0..7
    uint8_t outputLevel = 0;         // 0..99
    uint8_t fixedFrequency = 0;      // 0 ratio, 1 fixed
    uint8_t coarse = 0;              // 0..31
    uint8_t fine = 0;                // 0..99
    uint8_t detune = 7;              // 0..14, 7 = none
};

struct Dx7Voice {
    std::array<Dx7Operator, 6> operators; // operators[0] is OP1 (files store OP6 first)
    std::array<uint8_t, 4> pitchRates{};  // 0..99
    std::array<uint8_t, 4> pitchLevels{}; // 0..99, 50 = no shift
    uint8_t algorithm = 0;                // 0..31 (algorithms 1..32)
    uint8_t feedback = 0;                 // 0..7
    uint8_t oscillatorSync = 1;           // 0..1
    uint8_t lfoSpeed = 0;                 // 0..99
    uint8_t lfoDelay = 0;                 // 0..99
    uint8_t lfoPitchDepth = 0;            // 0..99
    uint8_t lfoAmpDepth = 0;              // 0..99
    uint8_t lfoSync = 0;                  // 0..1
    uint8_t lfoWave = 0;                // 0 triangle, 1 saw down, 2 saw up, 3 square, 4 sine, 5 S/H
    uint8_t pitchModSensitivity = 0;    // 0..7
    uint8_t transpose = 24;             // 0..48, 24 = C3 plays C3
    char name[kDx7NameLength + 1] = {}; // printable ASCII, trailing spaces kept
};

enum class Dx7Format { Bank, SingleVoice };

struct Dx7File {
    Dx7Format format = Dx7Format::Bank;
    std::vector<Dx7Voice> voices; // 32 for a bank, 1 for a single voice
    int channel = 0;              // the n of 0n, 0..15
    bool checksumOk = true;
    int clampedValues = 0; // parameter values that were out of range and were clamped
};

struct Dx7ReadResult {
    bool ok = false;
    std::string reason; // when not ok: why the bytes are refused, for "can't load 'F': <reason>"
    Dx7File file;
};

// True when the bytes begin like a DX7 voice dump (Yamaha system exclusive, voice formats), so
// that a file of any name can be told apart from the program's own files.
bool looksLikeDx7Sysex(const uint8_t* data, size_t size);

// Decodes a whole file image. Every read is bounds-checked; a wrong checksum still loads
// (checksumOk false), out-of-range values are clamped (counted in clampedValues); a truncated
// dump, another maker's or another Yamaha message is refused with the reason.
Dx7ReadResult readDx7Sysex(const uint8_t* data, size_t size);

// The warnings of a loaded file, one line each, naming `path` as the user gave it: a wrong
// checksum and clamped values. Empty when there is nothing to say.
std::vector<std::string> dx7Warnings(const Dx7File& file, const std::string& path);

// The voice name with its trailing spaces removed ("" stays "").
std::string dx7VoiceName(const Dx7Voice& voice);

// One file name (without extension) per voice, from the voice names: characters other than
// letters, digits, space, '-' and '_' become '_', an empty name becomes "voice N", and names
// that are equal (ignoring case, as some file systems do) get " 2", " 3" ... after the first.
std::vector<std::string> dx7FileNames(const std::vector<Dx7Voice>& voices);

// Encoders for tests and tools that make banks of their own: the exact published layouts, with a
// correct checksum.
std::vector<uint8_t> writeDx7Bank(const std::vector<Dx7Voice>& voices, int channel = 0);
std::vector<uint8_t> writeDx7SingleVoice(const Dx7Voice& voice, int channel = 0);

} // namespace quorvel
