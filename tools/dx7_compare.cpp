// Compares the conversion of a DX7 bank with reference figures of a DX7-compatible engine's
// renders of it, voice by voice: brightness, levels over time, release and velocity.
//
//   quorvel_dx7_compare BANK.syx FIGURES.txt [--set NAME=VALUE ...]
//       prints the table and how many voices pass; NAME is a field of Dx7Calibration
//   quorvel_dx7_compare --import-json REFERENCE.json FIGURES.txt
//       writes the figures file from a reference's JSON ({"voices": [...]}, see the README that
//       comes with it)
#include "dx7_figures.h"

#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

using namespace quorvel;
using namespace quorvel::tools;

namespace {

// Each voice of the JSON becomes one line as formatDx7Figures writes it, so readDx7Figures can
// read the file back. The lines keep the order of the JSON, and main pairs lines with bank voices
// by position alone, so the JSON must list the voices in bank order.
int importJson(const char* jsonPath, const char* outPath)
{
    std::ifstream in(jsonPath);
    // With exceptions turned off a parse error gives a discarded value, and so does a file that
    // couldn't be opened; both end in the message below.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("voices")) {
        std::fprintf(stderr, "can't read %s\n", jsonPath);
        return 1;
    }
    std::ofstream out(outPath);
    // The line starts with '#', which the reader skips, so it can name the columns freely.
    out << "# name|levels at";
    for (double t : kDx7LevelTimes)
        out << ' ' << t;
    out << " s (dB)|note-off level|release to -40 dB (s, -1 n/a)|centroid / f0 at notes 60 36 84|"
           "velocity 100 over 40 (dB)\n";
    for (const auto& v : doc["voices"]) {
        Dx7Figures f;
        f.name = v["name"].get<std::string>();
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        // %g drops trailing zeros, so the time 0.1 looks up "0.1" and 1 looks up "1". The keys
        // under rms_db must have this very spelling, and a new time in kDx7LevelTimes needs its
        // key in the reference too.
        for (size_t i = 0; i < kDx7LevelTimes.size(); ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%g", kDx7LevelTimes[i]);
            f.levelDb[i] = v["rms_db"][key].get<double>();
        }
        f.noteOffDb = v["level_at_note_off_db"].get<double>();
        // A release that isn't a number, such as null, becomes -1, the mark for n/a that judgeDx7
        // recognises as below zero.
        const auto& release = v["release_to_minus40_s"];
        f.releaseSeconds = release.is_number() ? release.get<double>() : -1;
        f.centroid = v["centroid_ratio"].get<double>();
        f.centroid36 = v["centroid_ratio_note36"].get<double>();
        f.centroid84 = v["centroid_ratio_note84"].get<double>();
        f.velocityDropDb = v["velocity_drop_db"].get<double>();
        out << formatDx7Figures(f) << '\n';
    }
    return out ? 0 : 1;
}

// Splits NAME=VALUE at the first '=' and writes the number through a table of pointers into c:
// "attackJumpDb=12.5" sets c.attackJumpDb to 12.5. Returns false, with c unchanged, when there is
// no '=' or the name isn't in the table. A calibration field can be set from the command line only
// if it has a row here.
bool setCalibration(Dx7Calibration& c, const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, eq);
    const double value = std::atof(assignment.c_str() + eq + 1);
    std::map<std::string, double*> fields = {
        {"fullScaleLevel", &c.fullScaleLevel},
        {"feedbackAtSeven", &c.feedbackAtSeven},
        {"decayDbPerSecond", &c.decayDbPerSecond},
        {"fastestFallDbPerSecond", &c.fastestFallDbPerSecond},
        {"attackSeconds", &c.attackSeconds},
        {"attackJumpDb", &c.attackJumpDb},
        {"pitchSweepSeconds", &c.pitchSweepSeconds},
        {"detuneCents", &c.detuneCents},
        {"velocityDbPerStep", &c.velocityDbPerStep},
    };
    auto it = fields.find(name);
    if (it == fields.end())
        return false;
    *it->second = value;
    return true;
}

const char* mark(bool ok)
{
    return ok ? "ok" : "FAIL";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--import-json") == 0)
        return importJson(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BANK.syx FIGURES.txt [--set NAME=VALUE ...]\n", argv[0]);
        return 2;
    }
    Dx7Calibration calibration;
    bool verbose = false;
    // Options apply in order, so the last --set of a name wins. The order of the || tests lets ++i
    // run only when a word follows --set; the message then names the rejected assignment, or --set
    // itself when it came last.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--set") != 0 || i + 1 >= argc ||
                   !setCalibration(calibration, argv[++i])) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const Dx7ReadResult bank = readDx7Sysex(bytes.data(), bytes.size());
    std::vector<Dx7Figures> reference;
    // The counts must match because voices and figures are paired by index. readDx7Figures fails
    // on a file with no voices, so from here on the bank has at least one and the mean at the end
    // never divides by zero.
    if (!bank.ok || !readDx7Figures(argv[2], reference) ||
        reference.size() != bank.file.voices.size()) {
        std::fprintf(stderr, "can't read the bank or the figures (%s)\n", bank.reason.c_str());
        return 1;
    }
    std::printf("| # | voice | alg | brightness ours/ref | worst level diff (dB) at s | release "
                "ours/ref (s) | velocity drop ours/ref (dB) | centroid 36, 84 ours/ref | |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    int passed = 0;
    double levelError = 0;
    int criteria = 0;
    for (size_t v = 0; v < bank.file.voices.size(); ++v) {
        const Dx7Voice& voice = bank.file.voices[v];
        const Dx7Figures ours = measureDx7Instrument(convertDx7Voice(voice, calibration));
        const Dx7Figures& ref = reference[v];
        const Dx7Verdict verdict = judgeDx7(ours, ref);
        // Index of the level furthest from the reference in either direction; a tie keeps the
        // earlier time. It is only for the table, as the verdict looks at every level.
        size_t worst = 0;
        for (size_t i = 1; i < kDx7LevelTimes.size(); ++i)
            if (std::fabs(ours.levelDb[i] - ref.levelDb[i]) >
                std::fabs(ours.levelDb[worst] - ref.levelDb[worst]))
                worst = i;
        char release[48];
        // to_string gives six decimals and five characters are kept, so 1.25 s prints as 1.250.
        auto seconds = [](double s) {
            return s < 0 ? std::string("n/a") : std::to_string(s).substr(0, 5);
        };
        std::snprintf(release, sizeof release, "%s/%s", seconds(ours.releaseSeconds).c_str(),
                      seconds(ref.releaseSeconds).c_str());
        passed += verdict.pass();
        // Each bool adds 0 or 1, so one voice adds up to 4 here, but counts in passed only when
        // all four hold.
        criteria += verdict.brightness + verdict.levels + verdict.release + verdict.velocity;
        for (size_t i = 0; i < kDx7LevelTimes.size(); ++i)
            levelError += std::fabs(ours.levelDb[i] - ref.levelDb[i]);
        std::printf("| %zu | %s | %d | %.2f/%.2f %s | %+.1f at %g %s | %s %s | %.1f/%.1f %s | "
                    "%.2f/%.2f, %.2f/%.2f | %s |\n",
                    v + 1, dx7VoiceName(voice).c_str(), voice.algorithm + 1, ours.centroid,
                    ref.centroid, mark(verdict.brightness),
                    ours.levelDb[worst] - ref.levelDb[worst], kDx7LevelTimes[worst],
                    mark(verdict.levels), release, mark(verdict.release), ours.velocityDropDb,
                    ref.velocityDropDb, mark(verdict.velocity), ours.centroid36, ref.centroid36,
                    ours.centroid84, ref.centroid84, verdict.pass() ? "pass" : "FAIL");
        if (verbose) {
            // Converted a second time because the measuring call above took its instrument as a
            // temporary; the same voice and calibration go in.
            const Instrument ins = convertDx7Voice(voice, calibration);
            std::printf("    fb %d src %d bus %d %d %d %d\n", ins.feedback, ins.feedbackSource,
                        ins.busSources[0], ins.busSources[1], ins.busSources[2], ins.busSources[3]);
            for (const InstrumentOperator& o : ins.operators)
                std::printf("    op mul %d q %d f %d fix %d vol %d mix %d A %d B %d att %d hold %d "
                            "dec %d sus %d rel %d kls %d vel %d\n",
                            o.multiplier, o.quarterTones, o.fineTune, o.fixedFrequency, o.volume,
                            o.mixSource, o.modulatorA, o.modulatorB, o.envAttack, o.envHold,
                            o.envDecay, o.envSustain, o.envRelease, o.keyboardLevelScale,
                            o.velocitySensitivity);
            std::printf("    ours:");
            for (double l : ours.levelDb)
                std::printf(" %6.1f", l);
            std::printf("\n    ref: ");
            for (double l : ref.levelDb)
                std::printf(" %6.1f", l);
            std::printf("\n");
        }
    }
    // Each voice has 4 judged figures and 8 levels; the 8 has to follow the length of
    // kDx7LevelTimes. The exit code is 0 even when voices fail, so a script has to read the count.
    std::printf("%d of %zu voices pass (%d of %zu figures; mean level difference %.2f dB)\n",
                passed, bank.file.voices.size(), criteria, 4 * bank.file.voices.size(),
                levelError / double(8 * bank.file.voices.size()));
    return 0;
}
