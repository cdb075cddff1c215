// Measures the instrument library the way the General MIDI import uses it: every program and
// every drum note of gmlist.ini, rendered through the engine and, when fluidsynth and a General
// MIDI soundfont are installed, through them as a yardstick. Prints one line per patch with the
// figures a listener compares (brightness, envelope, loudness balance, DC, top-band energy,
// velocity response) and the ratios to the reference.
//
//   quorvel_measure_library [--soundfont FILE] [--only PATH] [--shape] [--table]
//                           [--pass FIGURES] <gmlist.ini> <patch>...
//
// With --shape each patch's line is followed by its level every 100 ms (and the reference's), to
// see how a sound swells, holds and dies where the single figures only hint at it.
// With --table it prints the reference's own figures instead, the yardstick the resource tests
// hold a few patches to (tools/reference_figures.txt), the programs also at notes 36, 48, 60, 72.
// With --pass it needs no reference installed: it plays every program at those four notes and
// counts, family by family, the programs that pass against the stored FIGURES (brightness within
// x1.5, envelope class, balance within 3 dB, 12 dB of velocity range), and lists the clicks and
// the DC above 1 %.
#include "library_take.h"
#include "patch_audition.h"
#include "patch_text.h"
#include "sound_measures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quorvel;
using namespace quorvel::tools;

namespace {

// The MIDI note's length and the reference's releaseFrame both come from kHoldSeconds. If they
// differed, the release of the reference would be measured from the wrong moment.
constexpr float kHoldSeconds = kMeasureHoldSeconds;
constexpr float kTailSeconds = kMeasureTailSeconds;
// The order matters: ours[] and reference[] of a Row use the same index. Index 0 must stay the
// loudest, since brightness, envelope, balance and the level shape are read from it and the v64
// and v32 columns are differences from it.
constexpr int kVelocities[] = {127, 64, 32};

// The reader of gmlist.ini fills this by position, so the order of the fields is part of its use.
struct Entry {
    bool percussion = false;
    int number = 0; // program, or drum note
    std::string path;
};

// One gmlist.ini entry with its results. Which arrays are filled depends on the run: oursAt with
// --pass, referenceAt with --table, shape with --shape, and ours whenever --pass is absent. A
// worker thread writes to the row it has drawn and to no other.
struct Row {
    Entry entry;
    int note = 60;
    SoundMeasures ours[3];
    SoundMeasures reference[3];
    // True while all the reference renders tried for this row have succeeded. One failure clears
    // it, and the row then counts as having no reference at all, even if some velocities were
    // already measured.
    bool hasReference = false;
    std::vector<float> shape[2]; // ours and the reference's, at velocity 127
    // Melodic programs across the keyboard: ours at velocity 127 and 32, the reference's at 127.
    SoundMeasures oursAt[kKeyboardNoteCount][2];
    SoundMeasures referenceAt[kKeyboardNoteCount];
};

// The family is the first folder of the patch path: "bass/slap" gives "bass". A path without a
// slash is its own family, because substr() then takes the whole string.
std::string familyOf(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

// The keyboard comparison against the stored figures: per program and note whether each criterion
// holds, then the counts by family.
// `fixedMeans` (when not empty) stands for the library's melodic mean at each note, so that one
// patch measured alone (--only) is judged against the whole library's mix.
int printPasses(const std::vector<Row>& rows, const std::vector<ReferenceFigures>& figures,
                const std::vector<float>& fixedMeans)
{
    // Pointers into `figures`, which must not change while they are in use. Drum lines and lines
    // without the four-note figures are left out, so such patches are not judged.
    std::map<std::string, const ReferenceFigures*> byPath;
    for (const ReferenceFigures& f : figures)
        if (!f.percussion && f.hasNotes)
            byPath[f.path] = &f;
    float mean[kKeyboardNoteCount] = {};
    int counted = 0;
    // The mean is taken over the same programs that are judged below, those with stored figures.
    // Keep the two filters alike, or the balance would be measured against a different mix.
    for (const Row& r : rows)
        if (!r.entry.percussion && byPath.count(r.entry.path)) {
            for (int n = 0; n < kKeyboardNoteCount; ++n)
                mean[n] += r.oursAt[n][0].loudnessDb;
            ++counted;
        }
    if (!counted) {
        std::fprintf(stderr, "no program has stored figures across the keyboard\n");
        return 1;
    }
    // Fixed means replace the measured ones when there is exactly one per keyboard note; a list of
    // another length is ignored.
    for (int n = 0; n < kKeyboardNoteCount; ++n)
        mean[n] = fixedMeans.size() == kKeyboardNoteCount ? fixedMeans[size_t(n)]
                                                          : mean[n] / float(counted);
    // Printed in the form that --means accepts, so the line from a run over the whole library can
    // be handed to a later run with --only.
    std::printf("means %.2f,%.2f,%.2f,%.2f\n", mean[0], mean[1], mean[2], mean[3]);
    // The four criteria are counted separately from `pass`. A program that misses both brightness
    // and balance lowers both of those columns, so `pass` is at most the smallest of the four.
    struct Count {
        int programs = 0, pass[kKeyboardNoteCount] = {}, bright[kKeyboardNoteCount] = {},
            envelope[kKeyboardNoteCount] = {}, balance[kKeyboardNoteCount] = {},
            velocity[kKeyboardNoteCount] = {};
    };
    std::map<std::string, Count> families;
    Count all;
    std::vector<std::string> clicks, dc;
    std::printf("%-4s %-26s", "gm", "patch");
    for (int note : kKeyboardNotes)
        std::printf(" | %-3d  x    env  bal  vel  ", note);
    std::printf("\n");
    for (const Row& r : rows) {
        if (r.entry.percussion || !byPath.count(r.entry.path))
            continue;
        const ReferenceFigures& f = *byPath[r.entry.path];
        Count& family = families[familyOf(r.entry.path)];
        ++family.programs;
        ++all.programs;
        std::printf("p%-3d %-26s", r.entry.number, r.entry.path.c_str());
        bool clicked = false;
        float worstDc = 0;
        for (int n = 0; n < kKeyboardNoteCount; ++n) {
            const SoundMeasures& loud = r.oursAt[n][0];
            const ReferenceFigures::AtNote& ref = f.notes[n];
            // A reference without a centroid gives 0, which lies below the lower limit and so
            // fails the brightness test instead of dividing by zero.
            const float x = ref.centroidHz > 0 ? loud.centroidHz / ref.centroidHz : 0;
            // Both sides are relative to a mean, so the overall gain of the renderers cancels out.
            // With our note at -18 dB, a mean of -21 dB and a stored balance of +1 dB the result
            // is +2 dB, which is within the 3 dB tolerance.
            const float balance = loud.loudnessDb - mean[n] - ref.balanceDb;
            // The drop from velocity 127 to 32 at the same note: -18 dB and -31 dB give a range of
            // 13 dB, enough for the 12 dB asked.
            const float range = loud.loudnessDb - r.oursAt[n][1].loudnessDb;
            const bool bright = x >= 1 / kBrightnessFactor && x <= kBrightnessFactor;
            const bool envelope = fitsEnvelopeClass(loud, ref.envelope);
            const bool balanced = std::fabs(balance) <= kBalanceToleranceDb;
            const bool dynamic = range >= kVelocityRangeDb;
            const bool pass = bright && envelope && balanced && dynamic;
            // The same results go to the family and to the total; each bool adds 0 or 1.
            for (Count* c : {&family, &all}) {
                c->pass[n] += pass;
                c->bright[n] += bright;
                c->envelope[n] += envelope;
                c->balance[n] += balanced;
                c->velocity[n] += dynamic;
            }
            // A star after a figure marks the criterion that failed. The two envelope letters are
            // ours first, then the reference's.
            std::printf(" | %s %4.2f%s %c%c%s %+5.1f%s %4.1f%s", pass ? "ok" : "--", x,
                        bright ? " " : "*", envelopeClassLetter(envelopeClass(loud)),
                        envelopeClassLetter(ref.envelope), envelope ? " " : "*", balance,
                        balanced ? " " : "*", range, dynamic ? " " : "*");
            clicked = clicked || startsWithClick(loud);
            worstDc = std::max(worstDc, loud.dcRatio);
        }
        // The figures shown are those at note 60 (index 2), while the click mark covers all four
        // notes. A patch that clicks at 36 alone is therefore marked beside figures that may look
        // harmless.
        std::printf(" | early x%.2f half %.2f ms%s\n", r.oursAt[2][0].earlyPeakRatio,
                    1000 * r.oursAt[2][0].halfPeakSeconds, clicked ? " click" : "");
        char text[160];
        if (clicked) {
            const SoundMeasures& m = r.oursAt[2][0];
            std::snprintf(text, sizeof text, "p%d %s (at 60: early peak x%.2f, half peak %.2f ms)",
                          r.entry.number, r.entry.path.c_str(), m.earlyPeakRatio,
                          1000 * m.halfPeakSeconds);
            clicks.push_back(text);
        }
        // dcRatio is a fraction, so 0.01 is 1 %; a worst value of 0.023 is listed as 2.3 %. It is
        // the largest over the four notes at velocity 127.
        if (worstDc > 0.01f) {
            std::snprintf(text, sizeof text, "p%d %s %.1f %%", r.entry.number, r.entry.path.c_str(),
                          100 * worstDc);
            dc.push_back(text);
        }
    }
    const auto line = [](const char* name, const Count& c) {
        std::printf("%-12s %4d", name, c.programs);
        for (int n = 0; n < kKeyboardNoteCount; ++n)
            std::printf("   %3d (%3d %3d %3d %3d)", c.pass[n], c.bright[n], c.envelope[n],
                        c.balance[n], c.velocity[n]);
        std::printf("\n");
    };
    std::printf("\nPrograms passing all four criteria at each note (in brackets: brightness, "
                "envelope class, balance, velocity range)\n%-12s %4s",
                "family", "n");
    for (int note : kKeyboardNotes)
        std::printf("   note %-3d              ", note);
    std::printf("\n");
    // The map keeps the families in alphabetical order, so two runs can be compared line by line.
    for (const auto& [name, c] : families)
        line(name.c_str(), c);
    line("all", all);
    std::printf("\nClicks (any of the four notes): %zu\n", clicks.size());
    for (const std::string& c : clicks)
        std::printf("  %s\n", c.c_str());
    std::printf("DC above 1 %% of the level (any of the four notes): %zu\n", dc.size());
    for (const std::string& d : dc)
        std::printf("  %s\n", d.c_str());
    return 0;
}

constexpr float kShapeStepSeconds = 0.1f;

// The level every kShapeStepSeconds: RMS over a 50 ms window, in dB against the loudest window.
std::vector<float> levelShape(const Sound& sound)
{
    // At 48000 Hz the window is 2400 frames and the step 4800, so half of the sound is skipped
    // between windows: a short event there does not show in the shape.
    const size_t window = size_t(sound.rate / 20), step = size_t(kShapeStepSeconds * sound.rate);
    std::vector<double> levels;
    // Windows that would run past the end are dropped. A sound shorter than one window gives an
    // empty shape.
    for (size_t start = 0; start + window <= sound.samples.size(); start += step) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(sound.samples[i]) * sound.samples[i];
        levels.push_back(std::sqrt(sum / double(window)));
    }
    // The loudest window is the 0 dB point, so the shape shows the course of the level and not the
    // loudness; half its RMS reads about -6.
    const double top = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    std::vector<float> shape;
    // The limit of 1e-5 is -100 dB, the same value that quieter windows and complete silence get.
    // It keeps log10 away from zero and the printed numbers bounded.
    for (double l : levels)
        shape.push_back(top > 0 && l > top * 1e-5 ? float(20 * std::log10(l / top)) : -100.f);
    return shape;
}

void printShape(const char* label, const std::vector<float>& shape)
{
    std::printf("     %-4s", label);
    for (float db : shape)
        std::printf(" %3.0f", db);
    std::printf("\n");
}

// Returns false when the file cannot be opened and leaves `text` as it was; an empty file is not
// an error.
bool readText(const std::string& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Turns the "number = path" lines of the sections into entries in file order, which is also the
// order of the report. Lines before a known section, or in another one, yield nothing, and a
// number listed twice gives two entries.
std::vector<Entry> readGmList(const std::string& text)
{
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // "40 = drums/snare" splits into "40 " and " drums/snare"; the blanks around the equals
        // sign are trimmed. If the key is blank, find_last_not_of() gives npos, npos + 1 wraps to
        // 0 and the key becomes empty, so the line is skipped below.
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        key.erase(key.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        // The key must consist of digits alone, since std::stoi would throw on a word and would
        // accept "12abc" as 12.
        if (key.empty() || !std::isdigit(static_cast<unsigned char>(key[0])) ||
            key.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int number = std::stoi(key);
        if (section == "melodic")
            entries.push_back({false, number, value});
        else if (section == "percussion" && number >= 35 && number <= 81)
            entries.push_back({true, number, value});
    }
    return entries;
}

// A format-0 file: one note at `velocity` held kHoldSeconds, then silence to the end.
void writeNoteMidi(const std::string& file, const Entry& e, int note, int velocity)
{
    // 480 ticks per quarter at 120 BPM: 960 ticks per second.
    const auto varLen = [](std::vector<uint8_t>& out, uint32_t v) {
        // MIDI variable length: seven bits per byte, highest group first, with the top bit set on
        // all but the last byte. The loop collects the groups from the low end and the second loop
        // writes them reversed: 960 becomes 0x40, 0x07 and is written as 0x87 0x40. Zero still
        // gives one byte. Four bytes hold values below 2^28.
        uint8_t bytes[4];
        int n = 0;
        do {
            bytes[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v);
        while (n--)
            out.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
    };
    // Channels count from 0 here, so 9 is General MIDI's drum channel 10. There the note selects
    // the drum and the program stays 0; on channel 0 the entry's number is the program.
    const int channel = e.percussion ? 9 : 0;
    std::vector<uint8_t> track;
    varLen(track, 0);
    track.insert(track.end(), {uint8_t(0xC0 | channel), uint8_t(e.percussion ? 0 : e.number)});
    varLen(track, 0);
    track.insert(track.end(), {uint8_t(0x90 | channel), uint8_t(note), uint8_t(velocity)});
    varLen(track, uint32_t(kHoldSeconds * 960));
    track.insert(track.end(), {uint8_t(0x80 | channel), uint8_t(note), 64});
    // A controller that changes nothing keeps the player running through the release.
    varLen(track, uint32_t(kTailSeconds * 960));
    track.insert(track.end(), {uint8_t(0xB0 | channel), 110, 0});
    varLen(track, 0);
    // The end-of-track event, which the MIDI file format requires as the last one in a track.
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    // The header chunk: length 6, format 0, one track, and 0x01E0 = 480 ticks per quarter. No
    // tempo event is written, so the MIDI default of 120 BPM applies, which the 960 ticks per
    // second rely on.
    std::vector<uint8_t> file_{'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                               0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // The track length is written high byte first, as MIDI files demand, and can be filled in only
    // after the track is complete.
    const uint32_t size = uint32_t(track.size());
    file_.insert(file_.end(),
                 {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    file_.insert(file_.end(), track.begin(), track.end());
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // fluidsynth is started.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(file_.data()), std::streamsize(file_.size()));
}

// Writes the note as a MIDI file, has fluidsynth render it to a wave file and reads that back into
// `sound`. The two file names are fixed within `work`, so each thread needs a folder of its own.
// False means that the process could not start, ended with an error or left no readable wave.
bool renderReference(const std::string& soundfont, const std::string& work, const Entry& e,
                     int note, int velocity, Sound& sound)
{
    const std::string mid = work + "/note.mid", wav = work + "/note.wav";
    writeNoteMidi(mid, e, note, velocity);
    // Reverb and chorus are switched off (-R 0, -C 0), as their tails would be measured as part of
    // the patch's release. -F renders to the file instead of an audio device.
    std::vector<std::string> args{"fluidsynth", "-n", "-i", "-q",    "-g", "1.0", "-R",      "0",
                                  "-C",         "0",  "-r", "48000", "-F", wav,   soundfont, mid};
    // These pointers lead into the strings of `args`, which must stay unchanged until the process
    // has been spawned. The list ends with a null pointer, as posix_spawnp() expects.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output of the child goes to /dev/null; otherwise it would mix with the report, which is
    // itself printed to standard output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, "fluidsynth", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // The wave file is complete only when the process has ended, so it must not be read before
    // this.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !readWaveMono(wav, sound))
        return false;
    // The wave does not say where the note-off was. The note starts at tick 0, so the release
    // begins after the hold time: a hold of 2 s at 48000 Hz would give frame 96000.
    sound.releaseFrame = int(kHoldSeconds * float(sound.rate));
    return true;
}

// Gives 0 when the reference is zero or negative, so a 0.00 in an x column can stand for "nothing
// to compare with".
float ratio(float ours, float reference)
{
    return reference > 0 ? ours / reference : 0.f;
}

} // namespace

// Reads options and files, renders the rows in parallel, then prints one of three reports from the
// finished rows: the passes, the reference table or the patch list. Returns 2 for wrong usage and
// 1 for input it cannot use.
int main(int argc, char** argv)
{
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2", only, passFigures;
    std::vector<float> fixedMeans;
    bool table = false, shape = false;
    int at = 1;
    // Options come before the files: the first argument without a leading dash ends the loop and
    // is taken as gmlist.ini.
    while (at < argc && argv[at][0] == '-') {
        if (!std::strcmp(argv[at], "--table")) {
            table = true;
            ++at;
        } else if (!std::strcmp(argv[at], "--shape")) {
            shape = true;
            ++at;
        } else if (at + 1 < argc && !std::strcmp(argv[at], "--soundfont")) {
            soundfont = argv[at + 1];
            at += 2;
        } else if (at + 1 < argc && !std::strcmp(argv[at], "--means")) {
            std::istringstream list(argv[at + 1]);
            for (std::string v; std::getline(list, v, ',');)
                fixedMeans.push_back(std::stof(v));
            at += 2;
        } else if (at + 1 < argc && !std::strcmp(argv[at], "--pass")) {
            passFigures = argv[at + 1];
            at += 2;
        } else if (at + 1 < argc && !std::strcmp(argv[at], "--only")) {
            only = argv[at + 1];
            at += 2;
        } else {
            break;
        }
    }
    if (argc - at < 2) {
        std::fprintf(stderr, "usage: quorvel_measure_library [--soundfont FILE] [--only PATH] "
                             "<gmlist.ini> <patch file>...\n");
        return 2;
    }
    std::string text;
    if (!readText(argv[at], text)) {
        std::fprintf(stderr, "Can't read %s\n", argv[at]);
        return 1;
    }
    const std::vector<Entry> entries = readGmList(text);
    std::vector<Patch> patches;
    for (int i = at + 1; i < argc; ++i) {
        PatchError error;
        if (!readText(argv[i], text) || !parsePatches(text, patches, error)) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[i], error.line, error.message.c_str());
            return 1;
        }
    }
    // Pointers into `patches`, which must not grow from here on. If two patches share a path, the
    // later one is used.
    std::map<std::string, const Patch*> byPath;
    for (const Patch& p : patches)
        byPath[p.path] = &p;

    const bool pass = !passFigures.empty();
    std::vector<ReferenceFigures> figures;
    if (pass) {
        if (!readText(passFigures, text)) {
            std::fprintf(stderr, "Can't read %s\n", passFigures.c_str());
            return 1;
        }
        figures = readReferenceFigures(text);
    }
    // Both the soundfont and the program must be there. Otherwise the rows keep hasReference false
    // and the normal report shows our figures alone. A --pass run leaves this off even if both are
    // installed, since it compares with stored figures.
    const bool reference = !pass && std::filesystem::exists(soundfont) &&
                           std::system("command -v fluidsynth >/dev/null 2>&1") == 0;
    std::vector<Row> rows;
    // Entries without a patch in the given files are left out. The list is built in full before
    // the threads start, because they hold references into it and a growing vector would move its
    // rows.
    for (const Entry& e : entries)
        if (byPath.count(e.path) && (only.empty() || e.path == only)) {
            rows.emplace_back();
            rows.back().entry = e;
        }

    // Each row renders on its own; fluidsynth runs as a process per note, so a few rows at once.
    std::atomic<size_t> next{0};
    // Set by several threads at once, hence atomic; it is read after they have all been joined.
    std::atomic<bool> failed{false};
    // Drawing from `next` hands each index to one worker, so the rows need no lock, and a worker
    // that finishes early takes the next row. The paths in `rows` were checked against byPath, so
    // the lookup finds its entry and inserts nothing while other threads read the map.
    const auto work = [&](int worker) {
        // The process id keeps two runs of the tool apart and the worker number the threads within
        // one run, as the reference renderer uses the same file names each time.
        const std::string folder =
            "/tmp/quorvel-measure-" + std::to_string(getpid()) + "-" + std::to_string(worker);
        if (reference)
            std::filesystem::create_directories(folder);
        for (size_t i = next++; i < rows.size(); i = next++) {
            Row& row = rows[i];
            const Patch& patch = *byPath[row.entry.path];
            // Drums sound at note 60 in a song; the reference plays the drum note itself.
            row.note = measureNote(patch, row.entry.percussion);
            // Four notes at two velocities make eight renders per program. Drums are not part of
            // this comparison, so their rows stay unmeasured.
            if (pass) {
                if (!row.entry.percussion)
                    for (int n = 0; n < kKeyboardNoteCount; ++n)
                        for (int v = 0; v < 2; ++v)
                            row.oursAt[n][v] = measureSound(
                                renderAtVelocity(patch, kKeyboardNotes[n], v ? 32 : 127));
                continue;
            }
            for (int v = 0; v < 3; ++v) {
                const Sound sound = renderAtVelocity(patch, row.note, kVelocities[v]);
                row.ours[v] = measureSound(sound);
                if (v == 0 && shape)
                    row.shape[0] = levelShape(sound);
            }
            if (!reference)
                continue;
            // Assumed true, then replaced by the result of each render; the loops stop at the
            // first failure.
            row.hasReference = true;
            for (int v = 0; v < 3 && row.hasReference; ++v) {
                Sound s;
                row.hasReference = renderReference(
                    soundfont, folder, row.entry,
                    row.entry.percussion ? row.entry.number : row.note, kVelocities[v], s);
                if (row.hasReference)
                    row.reference[v] = measureSound(s);
                else
                    failed = true;
                if (row.hasReference && v == 0 && shape)
                    row.shape[1] = levelShape(s);
            }
            if (table && !row.entry.percussion)
                for (int n = 0; n < kKeyboardNoteCount && row.hasReference; ++n) {
                    Sound s;
                    row.hasReference =
                        renderReference(soundfont, folder, row.entry, kKeyboardNotes[n], 127, s);
                    if (row.hasReference)
                        row.referenceAt[n] = measureSound(s);
                    else
                        failed = true;
                }
        }
        if (reference)
            std::filesystem::remove_all(folder);
    };
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0 when the number is unknown, and the clamp then still
    // gives one worker. At most six run at once.
    const int workerCount = int(std::clamp(std::thread::hardware_concurrency(), 1u, 6u));
    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back(work, w);
    // Must come before any use of the rows: the means below need them all, and destroying a thread
    // that was not joined ends the program.
    for (std::thread& t : workers)
        t.join();
    if (failed)
        std::fprintf(stderr, "fluidsynth failed on some notes; their reference is left out\n");
    if (pass)
        return printPasses(rows, figures, fixedMeans);

    // Balance: each patch's loudness against the mean of its kind (melodic or drums), so the two
    // renderers' overall gains do not matter.
    const auto meanLoudness = [&](bool percussion, bool ofReference) {
        // The reference's mean covers the rows that have one, ours covers all of the kind.
        // Programs at -20, -24 and -22 dB have a mean of -22, so the first has a balance of +2 dB,
        // whatever the renderer's gain. Without a matching row the mean is 0, and the balance is
        // then the plain loudness.
        double sum = 0;
        int count = 0;
        for (const Row& r : rows)
            if (r.entry.percussion == percussion && (!ofReference || r.hasReference)) {
                sum += ofReference ? r.reference[0].loudnessDb : r.ours[0].loudnessDb;
                ++count;
            }
        return count ? float(sum / count) : 0.f;
    };
    const float melodicOurs = meanLoudness(false, false), melodicRef = meanLoudness(false, true);

    if (table) {
        std::printf(
            "# The General MIDI reference's figures, measured by quorvel_measure_library --table:\n"
            "# program (p) or drum note (d), patch, brightness (Hz), attack and release (s),\n"
            "# loudness against the melodic mean (dB), loudness change at velocity 64 and 32 "
            "(dB),\n# level of the first 50 ms against the loudest 50 ms, level at 0.5 s and 1.5 s "
            "(dB);\n# programs then at notes 36, 48, 60 and 72: brightness (Hz), loudness against "
            "the\n# melodic mean at that note (dB), first 50 ms against the loudest, level at 1.5 "
            "s "
            "(dB),\n# envelope class (s swells, h holds, d decays).\n");
        float noteMean[kKeyboardNoteCount] = {};
        int noteCount = 0;
        for (const Row& r : rows)
            if (r.hasReference && !r.entry.percussion) {
                for (int n = 0; n < kKeyboardNoteCount; ++n)
                    noteMean[n] += r.referenceAt[n].loudnessDb;
                ++noteCount;
            }
        // The divisor is at least 1, so a run without a reference does not divide zero by zero.
        for (float& m : noteMean)
            m /= float(std::max(1, noteCount));
        for (const Row& r : rows)
            if (r.hasReference) {
                std::printf("%s%d %s %.0f %.3f %.2f %.1f %.1f %.1f %.1f %.1f %.1f",
                            r.entry.percussion ? "d" : "p", r.entry.number, r.entry.path.c_str(),
                            r.reference[0].centroidHz, r.reference[0].attackSeconds,
                            r.reference[0].releaseSeconds, r.reference[0].loudnessDb - melodicRef,
                            r.reference[1].loudnessDb - r.reference[0].loudnessDb,
                            r.reference[2].loudnessDb - r.reference[0].loudnessDb,
                            r.reference[0].onsetDb, r.reference[0].level05Db,
                            r.reference[0].level15Db);
                // Programs get four more groups of five figures, one group per keyboard note; a
                // drum line ends before them.
                if (!r.entry.percussion)
                    for (int n = 0; n < kKeyboardNoteCount; ++n) {
                        const SoundMeasures& m = r.referenceAt[n];
                        // The level at 1.5 s is limited to -99 dB here, so a note that has died
                        // away to -120 dB is stored as -99.0.
                        std::printf("  %.0f %.1f %.1f %.1f %c", m.centroidHz,
                                    m.loudnessDb - noteMean[n], m.onsetDb,
                                    std::max(m.level15Db, -99.f),
                                    envelopeClassLetter(envelopeClass(m)));
                    }
                std::printf("\n");
            }
        return 0;
    }
    // The column widths must match those of the row format below; there, "p" or "d" and a
    // three-place number fill the first four places.
    std::printf("%-4s %-26s %6s %5s %6s %6s %6s %6s %6s %5s %5s %5s %6s %6s %6s %6s %6s\n", "gm",
                "patch", "bright", "x", "atk", "x", "rel", "x", "bal", "dB", "dc%", "hi%", "v64",
                "v32", "l05", "l15", "onset");
    // Columns: brightness (centroid, Hz) and its ratio to the reference, attack and release (s)
    // with their ratios, balance (dB against the melodic mean) and its difference from the
    // reference's balance, DC and energy above 16 kHz (%), loudness change at velocity 64 and 32,
    // level at 0.5 s and 1.5 s against the loudest window, the first 50 ms against the loudest
    // 50 ms (dB).
    for (const Row& r : rows) {
        const SoundMeasures& o = r.ours[0];
        const SoundMeasures& f = r.reference[0];
        // Balance against the melodic mean of each renderer, drums included, so that the kit's
        // level against the band is seen too.
        const float balance = o.loudnessDb - melodicOurs;
        // Without a reference this is 0, and the dB column then repeats our own balance.
        const float refBalance = r.hasReference ? f.loudnessDb - melodicRef : 0.f;
        std::printf("%s%-3d %-26s %6.0f %5.2f %6.3f %6.2f %6.2f %6.2f %6.1f %5.1f %5.1f %5.1f "
                    "%6.1f %6.1f %6.1f %6.1f %6.1f",
                    r.entry.percussion ? "d" : "p", r.entry.number, r.entry.path.c_str(),
                    o.centroidHz, ratio(o.centroidHz, f.centroidHz), o.attackSeconds,
                    ratio(o.attackSeconds, f.attackSeconds), o.releaseSeconds,
                    ratio(o.releaseSeconds, f.releaseSeconds), balance, balance - refBalance,
                    100 * o.dcRatio, 100 * o.highEnergy, r.ours[1].loudnessDb - o.loudnessDb,
                    r.ours[2].loudnessDb - o.loudnessDb, o.level05Db, o.level15Db, o.onsetDb);
        // The reference's own figures, with its velocity changes measured from its own loudness at
        // velocity 127, as ours are.
        if (r.hasReference)
            std::printf("  | ref %6.0f %6.3f %6.2f v64 %5.1f v32 %5.1f l05 %6.1f l15 %6.1f "
                        "onset %6.1f",
                        f.centroidHz, f.attackSeconds, f.releaseSeconds,
                        r.reference[1].loudnessDb - f.loudnessDb,
                        r.reference[2].loudnessDb - f.loudnessDb, f.level05Db, f.level15Db,
                        f.onsetDb);
        std::printf("\n");
        if (shape) {
            printShape("ours", r.shape[0]);
            if (r.hasReference)
                printShape("ref", r.shape[1]);
        }
    }
    return 0;
}
