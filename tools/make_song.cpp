// Writes a demo song from its score, or renders a song file and reports what a listener checks.
//
//   quorvel_make_song <instruments folder> <score file> <song file>
//   quorvel_make_song --check <song file> [wave file]   (length, peak, loudness of every pattern;
//                                                       the render as 16-bit stereo at 48 kHz)
#include "score_text.h"
#include "song_builder.h"
#include "sound_measures.h"

#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "files/song_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace quorvel;
using namespace quorvel::tools;

namespace {

void writeWave(const char* path, const std::vector<int16_t>& samples)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    // The RIFF size counts what comes after it: the other 36 header bytes and the data. One second
    // of sound is 192000 bytes, so the field holds 192036.
    std::fwrite("RIFF", 1, 4, f), u32(36 + bytes), std::fwrite("WAVEfmt ", 1, 8, f);
    // The format chunk: 16 bytes long, PCM, 2 channels, 48 kHz, 192000 bytes a second, 4 bytes a
    // frame, 16 bits a sample.
    u32(16), u16(1), u16(2), u32(48000), u32(48000 * 4), u16(4), u16(16);
    std::fwrite("data", 1, 4, f), u32(bytes);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
}

// The whole song rendered with only instrument `solo` heard (every one when -1).
std::vector<float> renderWith(const char* path, int solo)
{
    // Each call loads the song into an engine of its own, so volumes set to 0 for one solo don't
    // carry over to the next. The result is empty when the engine or the song can't be set up.
    std::vector<float> all;
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, 48000) || loadSong(*engine, path) != kLoadOk)
        return all;
    EngineLock guard(engine->lock);
    for (int k = 0; k < int(engine->instrumentCount); ++k)
        if (solo >= 0 && k != solo)
            engine->instruments[size_t(k)].volume = 0;
    startPlayback(*engine);
    engine->loopLimit = 0;
    std::vector<float> block(4800 * 2);
    // Stops after ten minutes, counted in floats as 48000 frames * 600 s * 2 channels, so a song
    // that never stops playing still ends here.
    while (engine->playing.load() && all.size() < 48000u * 600 * 2) {
        render(*engine, block.data(), block.size());
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// Each instrument's loudness alone against the mix's, in LU (how far under the mix it sits), and
// its peak.
void printBalance(const char* path, float mixLufs)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || loadSong(*engine, path) != kLoadOk)
        return;
    // This engine only supplies the count and the names; each turn loads and renders the whole
    // song again. A solo at -20 LUFS in a mix of -14 prints as -6.0 LU.
    for (int k = 0; k < int(engine->instrumentCount); ++k) {
        const std::vector<float> alone = renderWith(path, k);
        float peak = 0;
        for (float v : alone)
            peak = std::max(peak, std::fabs(v));
        std::printf("  instrument %2d %-24.24s %6.1f LU, peak %6.0f\n", k,
                    engine->instruments[size_t(k)].name, integratedLufs(alone, 32768) - mixLufs,
                    peak);
    }
}

// Renders the song once in blocks of 4800 frames (0.1 s), with running totals for the whole song
// and for the pattern in play. Returns 1 when the song can't be loaded or when a sample reached
// full scale, so a script can go by the exit code.
int check(const char* path, const char* wave)
{
    std::vector<int16_t> samples;
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, 48000) || loadSong(*engine, path) != kLoadOk) {
        std::fprintf(stderr, "Can't load %s\n", path);
        return 1;
    }
    std::printf("%s: %u patterns, %.1f s, %u instruments\n", path, engine->patternCount,
                songLength(*engine), engine->instrumentCount);
    EngineLock guard(engine->lock);
    startPlayback(*engine);
    engine->loopLimit = 0;
    std::vector<float> block(4800 * 2), all;
    double sum = 0, patternSum = 0;
    float peak = 0, patternPeak = 0;
    long clipped = 0, frames = 0, patternFrames = 0;
    uint32_t current = 0;
    while (engine->playing.load() && frames < 48000L * 600) {
        render(*engine, block.data(), block.size());
        all.insert(all.end(), block.begin(), block.end());
        for (float v : block) {
            // The floats are on the 16-bit scale, and converting one outside that range to int16_t
            // would be undefined, hence the clamp. Peak and clipped count take the value before
            // it.
            if (wave)
                samples.push_back(int16_t(std::clamp(v, -32768.f, 32767.f)));
            peak = std::max(peak, std::fabs(v));
            patternPeak = std::max(patternPeak, std::fabs(v));
            clipped += std::fabs(v) >= 32767;
            sum += double(v) * v;
            patternSum += double(v) * v;
        }
        frames += 4800;
        patternFrames += 4800;
        const uint32_t now = engine->pattern.load();
        // A block counts whole for the pattern that was current before it, so pattern edges are
        // good to 0.1 s. The test of playing gets the last pattern printed, since no change of
        // pattern follows it.
        if (now != current || !engine->playing.load()) {
            // Mean square over both channels in dB, less 90.3, which is 20 * log10(32768): an RMS
            // of 3276.8 reads -20.0. The 1e-9 keeps the logarithm of silence finite.
            std::printf("  pattern %2u: peak %6.0f  rms %6.1f dB\n", current, patternPeak,
                        10 * std::log10(patternSum / (patternFrames * 2) + 1e-9) - 90.3);
            current = now;
            patternPeak = 0;
            patternSum = 0;
            patternFrames = 0;
        }
    }
    std::printf("  rendered %.1f s, peak %.0f (%.1f dBFS), rms %.1f dBFS, %.1f LUFS, %ld clipped "
                "samples\n",
                frames / 48000.0, peak, 20 * std::log10(peak / 32768 + 1e-9),
                10 * std::log10(sum / (frames * 2) + 1e-9) - 90.3, integratedLufs(all, 32768),
                clipped);
    // The solo renders use engines of their own, so the lock still held on this one doesn't block
    // them. They share its rate and block size, which keeps their loudness comparable with the
    // mix.
    printBalance(path, integratedLufs(all, 32768));
    if (wave)
        writeWave(wave, samples);
    return clipped ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before the argument count, because --check with a wave file has as many arguments as
    // writing a song.
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--check")
        return check(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorvel_make_song <instruments folder> <score> <song file>\n"
                             "       quorvel_make_song --check <song file>\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Score score;
    ScoreError error;
    if (!in || !parseScore(text.str(), score, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[2], error.line, error.message.c_str());
        return 1;
    }
    std::unique_ptr<FmEngine> engine = createEngine();
    std::string message;
    if (!engine || !buildSong(*engine, score, argv[1], message)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], message.c_str());
        return 1;
    }
    // The song file is first touched here, after the score has parsed and the song is built, so a
    // bad score leaves an earlier file as it was.
    if (!saveSong(*engine, argv[3])) {
        std::fprintf(stderr, "Can't write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s written: %u patterns, %.1f s\n", argv[3], engine->patternCount,
                songLength(*engine));
    return 0;
}
