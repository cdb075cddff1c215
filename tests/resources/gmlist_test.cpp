// gmlist.ini: every General MIDI program, the default and every drum note the importer asks for
// name an instrument file of the library that the program loads.
#include "ini_reader.h"
#include "library_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class GmList : public ::testing::Test {
  protected:
    void SetUp() override { ini = parseIni(readText(repoPath("data/gmlist.ini"))); }

    std::string entry(const char* section, const std::string& key)
    {
        const std::string* v = ini.find(section, key);
        return v ? *v : std::string();
    }

    IniFile ini;
};

TEST_F(GmList, MapsEveryKeyTheImporterReadsToALoadableFile)
{
    EXPECT_EQ(ini.duplicateKeys, 0);
    std::vector<std::pair<const char*, std::string>> keys = {{"melodic", "default"}};
    for (int p = 0; p < 128; ++p)
        keys.push_back({"melodic", std::to_string(p)});
    for (int n = 23; n <= 87; ++n)
        keys.push_back({"percussion", std::to_string(n)});
    for (int n = 23; n <= 34; ++n)
        keys.push_back({"percussion", std::to_string(n) + "XG"});
    for (const auto& [section, key] : keys) {
        const std::string path = entry(section, key);
        ASSERT_FALSE(path.empty()) << section << " " << key;
        EXPECT_EQ(path.find(".qrvi"), std::string::npos)
            << "written without the extension: " << path;
        EXPECT_EQ(path.find('\\'), std::string::npos) << path;
        EXPECT_TRUE(loadLibraryInstrument(path).has_value())
            << section << " " << key << " = " << path;
    }
}

TEST_F(GmList, TheDefaultInstrumentIsThePiano)
{
    // A new song and the instrument editor start with "keyboards/piano"; the list falls back to it.
    // General MIDI program 0 is the same piano, balanced for a full mix.
    EXPECT_EQ(entry("melodic", "default"), "keyboards/piano");
    EXPECT_EQ(entry("melodic", "0"), "keyboards/grand_piano");
    const std::optional<Instrument> piano = loadLibraryInstrument("keyboards/piano");
    const std::optional<Instrument> grand = loadLibraryInstrument("keyboards/grand_piano");
    ASSERT_TRUE(piano.has_value() && grand.has_value());
    EXPECT_STREQ(piano->name, "Piano");
    EXPECT_EQ(std::memcmp(piano->operators, grand->operators, sizeof piano->operators), 0)
        << "the same sound";
    EXPECT_GT(piano->volume, grand->volume) << "the start-up piano is played alone";
}

TEST_F(GmList, HasAtLeastSixtyFourDistinctMelodicSounds)
{
    std::set<std::string> records;
    for (int p = 0; p < 128; ++p) {
        const std::optional<Instrument> ins =
            loadLibraryInstrument(entry("melodic", std::to_string(p)));
        ASSERT_TRUE(ins.has_value()) << p;
        // The sound is in the bytes after the name; two files that differ only by name sound alike.
        const auto* bytes = reinterpret_cast<const char*>(&*ins);
        records.insert(std::string(bytes + 30, bytes + sizeof(Instrument)));
    }
    EXPECT_GE(records.size(), 64u);
}

TEST_F(GmList, TheDrumKitHasItsOwnSoundForEachKitPiece)
{
    // Kick, snares, toms, the three hi-hats, crash and ride, and the hand percussion are distinct.
    const int pieces[] = {36, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                          51, 53, 54, 56, 60, 62, 63, 64, 69, 70, 75, 76, 81};
    std::map<std::string, int> owner;
    for (int note : pieces) {
        const std::string path = entry("percussion", std::to_string(note));
        const auto [it, inserted] = owner.emplace(path, note);
        EXPECT_TRUE(inserted) << "notes " << it->second << " and " << note << " share " << path;
    }
}

TEST_F(GmList, DrumsDoNotFollowTheSongTranspose)
{
    // The importer writes every drum at note 60; a transposed song must not retune the kit.
    for (int n = 23; n <= 87; ++n) {
        const std::optional<Instrument> drum =
            loadLibraryInstrument(entry("percussion", std::to_string(n)));
        ASSERT_TRUE(drum.has_value()) << n;
        EXPECT_EQ(drum->flags & kFlagTransposable, 0) << "drum note " << n;
    }
}

} // namespace
