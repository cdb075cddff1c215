// The demo songs: each committed file is what its score makes, loads, lasts as long as a demo
// should, shows the program's means (many channels, instruments and effects) and plays clean:
// no clipping, no silent stretch and a loudness near -16 LUFS, checked by rendering it whole with
// the engine.
#include "library_files.h"
#include "score_text.h"
#include "song_builder.h"
#include "sound_measures.h"

#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "files/song_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::tools;

namespace {

std::vector<std::string> songNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(repoPath("tools/songs")))
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DemoSongs, TheFirstStartSongAndTwoMoreAreThere)
{
    // The first-start popup says "There are other demos in the song folder".
    const std::vector<std::string> names = songNames();
    EXPECT_TRUE(std::find(names.begin(), names.end(), "ZavavuzEzava") != names.end());
    EXPECT_GE(names.size(), 3u);
    for (const std::string& name : names)
        EXPECT_TRUE(std::filesystem::exists(repoPath("songs/" + name + ".qrvs"))) << name;
}

class DemoSong : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override
    {
        engine = createEngine();
        ASSERT_TRUE(engine && setSampleRate(*engine, 48000));
        ASSERT_EQ(loadSong(*engine, repoPath("songs/" + GetParam() + ".qrvs").string()), kLoadOk);
    }

    std::unique_ptr<FmEngine> engine;
};

TEST_P(DemoSong, FileIsWhatItsScoreMakes)
{
    Score score;
    ScoreError error;
    ASSERT_TRUE(parseScore(readText(repoPath("tools/songs/" + GetParam() + ".txt")), score, error))
        << GetParam() << ".txt:" << error.line << ": " << error.message;
    std::unique_ptr<FmEngine> built = createEngine();
    std::string message;
    ASSERT_TRUE(buildSong(*built, score, repoPath("instruments").string(), message)) << message;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(saveSongToBytes(*built, bytes));
    const std::string committed = readText(repoPath("songs/" + GetParam() + ".qrvs"));
    EXPECT_TRUE(committed == std::string(bytes.begin(), bytes.end()))
        << GetParam() << ".qrvs differs from its score: run the regenerate_songs target";
}

TEST_P(DemoSong, ShowsWhatTheProgramDoes)
{
    const double seconds = songLength(*engine);
    EXPECT_GE(seconds, 45);
    EXPECT_LE(seconds, 180);
    std::set<int> channels;
    std::set<uint8_t> effects;
    for (uint32_t p = 0; p < engine->patternCount; ++p)
        for (const PatternCell& cell : engine->patternData[p]) {
            const int channel = int(&cell - engine->patternData[p].data()) % kChannelCount;
            if (cell.note < kNoteOff)
                channels.insert(channel);
            if (cell.effect != kEmpty)
                effects.insert(cell.effect);
        }
    EXPECT_GE(channels.size(), 8u);
    EXPECT_GE(engine->instrumentCount, 5);
    EXPECT_GE(effects.size(), 5u);
    if (GetParam() == "ZavavuzEzava") {
        // The song of the first start: one to three minutes, and every kind of effect a user
        // meets first - arpeggio, vibrato, bends, delays, slides, panning, reverb and tempo.
        EXPECT_GE(seconds, 60);
        for (char letter : std::string("ADEFGHIJMNPQRSTX"))
            EXPECT_TRUE(effects.count(uint8_t(letter))) << "effect " << letter;
        EXPECT_GE(channels.size(), 12u);
    }
}

TEST_P(DemoSong, PlaysCleanFromStartToEnd)
{
    EngineLock guard(engine->lock);
    startPlayback(*engine);
    engine->loopLimit = 0; // stop where the song wraps to its start
    std::vector<float> block(9600);
    float peak = 0;
    double patternEnergy = 0;
    long patternFrames = 0, frames = 0;
    uint32_t pattern = 0;
    std::vector<double> patternRms;
    std::vector<float> all;
    while (engine->playing.load() && frames < 48000L * 200) {
        render(*engine, block.data(), block.size());
        all.insert(all.end(), block.begin(), block.end());
        for (float v : block) {
            peak = std::max(peak, std::fabs(v));
            patternEnergy += double(v) * v;
        }
        frames += long(block.size() / 2);
        patternFrames += long(block.size() / 2);
        if (engine->pattern.load() != pattern || !engine->playing.load()) {
            patternRms.push_back(
                20 * std::log10(std::sqrt(patternEnergy / (2.0 * patternFrames)) / 32768 + 1e-12));
            pattern = engine->pattern.load();
            patternEnergy = 0;
            patternFrames = 0;
        }
    }
    EXPECT_FALSE(engine->playing.load()) << "the song did not come to its end";
    EXPECT_LT(peak, 32767.f) << "clipping";
    EXPECT_GT(peak, 32768 * 0.25f) << "a demo should not be timid: peak below -12 dBFS";
    // About as loud as music is published at (-16 LUFS), and no quieter than 2 LU under it.
    const float lufs = tools::integratedLufs(all, 32768);
    EXPECT_GT(lufs, -18) << "the song is quiet";
    EXPECT_LT(lufs, -14) << "the song is loud";
    for (size_t k = 0; k < patternRms.size(); ++k)
        EXPECT_GT(patternRms[k], -40) << "pattern " << k << " is nearly silent";
}

INSTANTIATE_TEST_SUITE_P(Songs, DemoSong, ::testing::ValuesIn(songNames()),
                         [](const auto& i) { return i.param; });

} // namespace
