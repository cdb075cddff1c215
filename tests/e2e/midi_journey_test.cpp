// A General MIDI file as a user meets it in the desktop program: dragged from a file manager onto
// the window, looked at in the piano roll, played through the sound card and exported to FLAC
// from the top bar, the export compared with the command line's render of the same file.
#include "../exchange/flac_decode.h"
#include "../exchange/midi_fixtures.h"
#include "desktop_run.h"
#include "e2e_support.h"

#include "engine/fm_engine.h"
#include "engine/song.h"
#include "files/instrument_file.h"
#include "files/load_result.h"
#include "files/song_file.h"

// After gtest (through desktop_run.h): Xlib defines None and Bool as macros.
#include "../platform/xdnd_source.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace quorvel::test {
namespace {

// 120 beats a minute, 96 ticks a quarter note: the import's 8 rows a quarter make a row 12 ticks
// and 62.5 ms.
constexpr int kDivision = 96;
constexpr int kTicksPerRow = kDivision / 8;
constexpr int kRate = 48000;

struct MidiNote {
    int tick, length, channel, note;
};

// Bass (finger bass, program 33) and a melody (flute, program 73) with drums on channel 10: two
// bars, each of four quarters, with a silent bar between them, so that the sound has places
// where it must be and a place where it must not.
std::vector<MidiNote> tuneNotes()
{
    std::vector<MidiNote> notes;
    for (const int bar : {0, 8}) {
        const int at = bar * kDivision;
        const int bass[] = {40, 43, 45, 43};
        const int melody[] = {64, 67, 69, 71, 72, 71, 67, 64};
        for (int q = 0; q < 4; ++q) {
            notes.push_back({at + q * kDivision, kDivision * 3 / 4, 0, bass[q] + (bar ? 2 : 0)});
            notes.push_back({at + q * kDivision, kDivision / 4, 9, q % 2 ? 38 : 36});
        }
        for (int e = 0; e < 8; ++e) {
            notes.push_back({at + e * kDivision / 2, kDivision / 2 - 6, 1, melody[e]});
            notes.push_back({at + e * kDivision / 2, kDivision / 8, 9, 42});
        }
    }
    return notes;
}

// A format 1 file: the tempo track, then one track for each channel of the tune.
std::vector<uint8_t> tuneFile(const std::vector<MidiNote>& notes)
{
    std::vector<SmfTrack> tracks(1);
    tracks[0].text(0, 0x03, "Journey").tempo(0, 500000).end();
    const std::pair<int, int> programs[] = {{0, 33}, {1, 73}, {9, -1}};
    for (const auto& [channel, program] : programs) {
        struct Event {
            int tick;
            bool on;
            int note;
        };
        std::vector<Event> events;
        for (const MidiNote& n : notes)
            if (n.channel == channel) {
                events.push_back({n.tick, true, n.note});
                events.push_back({n.tick + n.length, false, n.note});
            }
        // Offs before ons at the same tick, as sequencers write them.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on;
        });
        SmfTrack& t = tracks.emplace_back();
        if (program >= 0)
            t.event(0, {uint8_t(0xC0 | channel), uint8_t(program)});
        int now = 0;
        for (const Event& e : events) {
            t.event(uint32_t(e.tick - now), {uint8_t((e.on ? 0x90 : 0x80) | channel),
                                             uint8_t(e.note), uint8_t(e.on ? 100 : 0)});
            now = e.tick;
        }
        t.end();
    }
    return smf(1, kDivision, tracks);
}

// A path as a file manager puts it in a uri-list: bytes other than unreserved ones and "/" as
// percent escapes.
std::string fileUri(const std::string& path)
{
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += char(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

// Root mean square of the stereo frames [from, to) seconds.
double rms(const std::vector<int16_t>& stereo, double from, double to, int rate = kRate)
{
    const size_t first = size_t(from * rate) * 2;
    const size_t last = std::min(stereo.size(), size_t(to * rate) * 2);
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += double(stereo[i]) * stereo[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// The loudness of every 20 ms, in dB.
std::vector<double> envelope(const std::vector<int16_t>& stereo)
{
    std::vector<double> level;
    for (double t = 0; (t + 0.02) * kRate * 2 <= double(stereo.size()); t += 0.02)
        level.push_back(20 * std::log10(rms(stereo, t, t + 0.02) + 1));
    return level;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i] / double(n);
        mb += b[i] / double(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

std::vector<int16_t> samplesFrom(const std::string& path, size_t fromByte, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(fromByte));
    std::vector<int16_t> s(count);
    in.read(reinterpret_cast<char*>(s.data()), std::streamsize(count * 2));
    s.resize(size_t(in.gcount()) / 2);
    return s;
}

// Popup sizes and the places of the controls used here, in body units.
constexpr int kAudioW = 620, kAudioH = 380;

class MidiJourney : public DesktopProgram {
  protected:
    void SetUp() override
    {
        DesktopProgram::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        notes = tuneNotes();
        // A name a file manager must escape in the URI.
        midi = files.file("a journey.mid");
        writeFile(midi, tuneFile(notes));
        // The stream at the command line's rate: without a rate in the settings the stream takes
        // the device's own (44100 Hz for ALSA's file device), and the exports take the stream's.
        run = std::make_unique<DesktopRun>(
            std::vector<std::string>{},
            "[config]\r\nfirstStart = 0\r\nsampleRate = " + std::to_string(kRate) + "\r\n");
        ASSERT_TRUE(run->start()) << run->err();
    }
    void TearDown() override
    {
        if (run && run->running()) {
            EXPECT_TRUE(run->closeWindow());
            EXPECT_EQ(run->waitForExit(), 0) << run->err();
        }
        run.reset();
        DesktopProgram::TearDown();
    }

    // The import as the command line makes it, for where the notes went and their instruments.
    std::unique_ptr<FmEngine> importedByTheCommandLine()
    {
        const RunResult convert = runQuorvel(files, {"convert", midi, "-o", files.file("c.qrvs")});
        EXPECT_EQ(convert.code, 0) << convert.err;
        std::unique_ptr<FmEngine> engine = createEngine();
        EXPECT_EQ(loadSong(*engine, files.file("c.qrvs")), kLoadOk);
        return engine;
    }

    // Plays the song from its start and returns `seconds` of what the device received from the
    // first sound on. The file device takes the stream faster than real time, so the sound
    // begins wherever the key press found it.
    std::vector<int16_t> playFromStart(double seconds)
    {
        const std::string file = run->dir.file("sound.raw");
        const size_t frames = size_t(seconds * kRate);
        size_t scanned = run->soundMark() & ~size_t(3);
        if (!run->keys({"Home", "space"}))
            return {};
        std::optional<size_t> start;
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            const size_t size = run->soundMark() & ~size_t(3);
            while (!start && scanned < size) {
                const std::vector<int16_t> chunk =
                    samplesFrom(file, scanned, std::min<size_t>(1 << 18, (size - scanned) / 2));
                for (size_t i = 0; i < chunk.size() && !start; ++i)
                    if (chunk[i] != 0)
                        start = (scanned + 2 * i) & ~size_t(3);
                scanned += chunk.size() * 2;
            }
            if (start && size >= *start + frames * 4)
                break;
            std::this_thread::sleep_for(20ms);
        }
        run->keys({"space"});
        if (!start)
            return {};
        std::vector<int16_t> sound = samplesFrom(file, *start, frames * 2);
        return sound.size() == frames * 2 ? sound : std::vector<int16_t>{};
    }

    // A click at body coordinates of the centred popup of size w x h.
    bool clickPopup(int w, int h, double x, double y)
    {
        return run->click(run->pixelX((run->logicalW - w) / 2.0 + x),
                          run->pixelY((run->logicalH - h) / 2.0 + y));
    }

    // The save dialog with `title` once it shows, the path typed into it (again while it stays
    // open: a dialog still being built loses the keys); then the focus back to the program's
    // window, which without a window manager nothing else gives back.
    bool answerSaveDialog(const std::string& title, const std::string& path)
    {
        const std::string dialog = run->waitForWindow("^" + title + "$");
        if (dialog.empty()) {
            ADD_FAILURE() << "no dialog " << title;
            return false;
        }
        for (int attempt = 0; attempt < 3 && run->windowShown("^" + title + "$", dialog);
             ++attempt) {
            if (!run->fillDialog(dialog, 500, 24, "ctrl+a", path))
                return false;
            const auto deadline = Clock::now() + 5s;
            while (run->windowShown("^" + title + "$", dialog) && Clock::now() < deadline)
                std::this_thread::sleep_for(50ms);
        }
        return runTool({"xdotool", "windowfocus", "--sync", run->window}).has_value();
    }

    // Whether the export committed the file in time (it is written under another name until
    // then).
    bool waitForFile(const std::string& path)
    {
        const auto deadline = Clock::now() + 30s;
        while (!std::filesystem::exists(path) && Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return std::filesystem::exists(path);
    }

    TempFolder files;
    std::vector<MidiNote> notes;
    std::string midi;
    std::unique_ptr<DesktopRun> run;
};

TEST_F(MidiJourney, DroppedPlayedLookedAtAndExportedLikeTheCommandLineRendersIt)
{
    // The drop, as a file manager makes it onto the middle of the window: many types offered,
    // the uri-list among them.
    {
        XdndSource source;
        ASSERT_TRUE(source.ok());
        const XdndSource::DropOutcome drop = source.drop(
            Window(std::stoul(run->window)), fileUri(midi) + "\r\n",
            run->pixelX(run->logicalW / 2.0), run->pixelY(run->logicalH / 2.0), 5s, {},
            {"x-special/gnome-icon-list", "text/uri-list", "UTF8_STRING", "text/plain"});
        ASSERT_TRUE(drop.aware) << "the window takes no drops";
        ASSERT_TRUE(drop.accepted);
        EXPECT_TRUE(drop.succeeded);
    }
    // An imported song has no file of its own yet: the title names the MIDI file.
    const auto titled = Clock::now() + 5s;
    while (run->titleLine().find("a journey") == std::string::npos && Clock::now() < titled)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(run->titleLine().find("a journey"), std::string::npos) << run->titleLine();

    // The piano roll at the song's start: row 0 at x 186, note n's bar at y 864 - 8n, each bar in
    // the colour of its instrument. The notes' places come from the MIDI file itself; their
    // instruments from the command line's import of it.
    const std::unique_ptr<FmEngine> song = importedByTheCommandLine();
    ASSERT_TRUE(run->click(run->pixelX(670), run->pixelY(16)));
    // The instrument of the song's cell that holds the MIDI note, -1 when none does.
    const auto instrumentOf = [&](const MidiNote& n) {
        for (int c = 0; c < kChannelCount; ++c)
            if (cellAt(*song, 0, n.tick / kTicksPerRow, c).note == n.note)
                return int(cellAt(*song, 0, n.tick / kTicksPerRow, c).instrument);
        return -1;
    };
    const auto colourOf = [&](int instrument) {
        return themeColour(std::to_string(instrument % 13));
    };
    const auto barOf = [&](int row, int note) {
        return std::pair(run->pixelX(186 + 8 * row + 3), run->pixelY(864 - 8 * note + 3.5));
    };
    // A loaded machine may take a while over the next frames: the first bass note's bar is
    // waited for, then everything is checked on the same picture.
    std::optional<Shot> shot;
    for (const auto drawn = Clock::now() + 5s; !shot || Clock::now() < drawn;
         std::this_thread::sleep_for(100ms)) {
        shot.emplace(*run);
        const auto [x, y] = barOf(0, notes[0].note);
        if (shot->at(x, y) == colourOf(instrumentOf(notes[0])))
            break;
    }
    int checked = 0;
    int instrumentOfChannel[2] = {-1, -1};
    for (const MidiNote& n : notes) {
        const int row = n.tick / kTicksPerRow;
        if (n.channel == 9 || 186 + 8 * row + 3 > run->logicalW - 250 - 4)
            continue;
        const int instrument = instrumentOf(n);
        ASSERT_GE(instrument, 0) << "note " << n.note << " is not on row " << row;
        instrumentOfChannel[n.channel] = instrument;
        ++checked;
        const auto [x, y] = barOf(row, n.note);
        EXPECT_EQ(shot->at(x, y), colourOf(instrument)) << "note " << n.note << " of row " << row;
    }
    EXPECT_EQ(checked, 24);
    // Every note ends at its note off: in the silent bar (rows 32 to 63) no bar goes on.
    for (const int channel : {0, 1}) {
        const int note = channel == 0 ? 43 : 67;
        const auto [x, y] = barOf(48, note);
        EXPECT_NE(shot->at(x, y), colourOf(instrumentOfChannel[channel])) << "note " << note;
    }
    // The programs' and the drums' instruments of the library, under their General MIDI names;
    // the bass and the melody play theirs.
    struct Expected {
        const char* name;
        const char* file;
    };
    const Expected expected[] = {{"Electric Bass (finger)", "basses/finger"},
                                 {"Flute", "pipes/flute"},
                                 {"Bass Drum 1", "drums/kick"},
                                 {"Acoustic Snare", "drums/snare"},
                                 {"Closed Hi Hat", "drums/hihat_closed"}};
    ASSERT_EQ(int(song->instrumentCount), 5);
    for (const Expected& e : expected) {
        int index = -1;
        for (int i = 0; i < song->instrumentCount; ++i)
            if (std::strcmp(song->instruments[size_t(i)].name, e.name) == 0)
                index = i;
        ASSERT_GE(index, 0) << "no instrument " << e.name;
        if (&e < expected + 2) {
            EXPECT_EQ(instrumentOfChannel[&e - expected], index) << e.name;
        }
        std::unique_ptr<FmEngine> library = createEngine();
        ASSERT_TRUE(setInstrumentCount(*library, 1));
        const std::vector<uint8_t> bytes =
            readFile(programDir() + "instruments/" + e.file + ".qrvi");
        ASSERT_EQ(loadInstrument(*library, bytes, 0), kLoadOk) << e.file;
        const Instrument& used = song->instruments[size_t(index)];
        EXPECT_EQ(std::memcmp(used.busSources, library->instruments[0].busSources,
                              sizeof(Instrument) - offsetof(Instrument, busSources)),
                  0)
            << e.name << " is not " << e.file;
    }

    // Played from the pattern editor: sound in both bars, near silence late in the bar between,
    // and the loudness over time that of the command line's render.
    ASSERT_TRUE(run->click(run->pixelX(590), run->pixelY(16)));
    const std::vector<int16_t> heard = playFromStart(7.0);
    ASSERT_FALSE(heard.empty()) << "nothing played";
    TempFolder cli;
    const RunResult render =
        runQuorvel(cli, {"render", midi, "-o", cli.file("ref.flac"), "--quiet"});
    ASSERT_EQ(render.code, 0) << render.err;
    const Decoded reference = decodeFlac(cli.file("ref.flac"));
    ASSERT_TRUE(reference.ok);
    std::vector<int16_t> rendered(reference.samples.begin(), reference.samples.end());
    const auto firstSound =
        std::find_if(rendered.begin(), rendered.end(), [](int16_t s) { return s != 0; });
    rendered.erase(rendered.begin(), firstSound - (firstSound - rendered.begin()) % 2);
    const double firstBar = rms(heard, 0.1, 1.9), secondBar = rms(heard, 4.1, 5.9);
    const double lateInTheGap = rms(heard, 3.4, 3.95);
    EXPECT_GT(firstBar, 500);
    EXPECT_GT(secondBar, 500);
    // The notes' release tails are 40 dB down by then.
    EXPECT_LT(lateInTheGap * 100, std::min(firstBar, secondBar));
    // A stream at another rate than the engine's, or the song played from elsewhere, would move
    // the loudness away from the render's (a 44100 Hz stream read as 48000 Hz gives 0.7).
    EXPECT_GT(correlation(envelope(heard), envelope(rendered)), 0.95);

    // The FLAC export of the top bar: the command line's render of the MIDI file, sample for
    // sample. Both import with the same settings (the desktop's are the defaults here) and render
    // from the song's start with fresh channels; the desktop exports at its stream's rate, which
    // this run's settings make the render's 48000 Hz (at a device's own rate of 44100 Hz the
    // render would need --rate 44100 to match).
    ASSERT_TRUE(run->click(run->pixelX(1012), run->pixelY(16)));
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, 32, 180)); // "Export as FLAC"
    ASSERT_TRUE(clickPopup(kAudioW, kAudioH, kAudioW - 90 + 15, kAudioH - 50 + 8)); // "Export"
    const std::string flacPath = run->dir.file("journey.flac");
    ASSERT_TRUE(answerSaveDialog("Export as FLAC", flacPath));
    ASSERT_TRUE(waitForFile(flacPath)) << "no FLAC file";
    const Decoded exported = decodeFlac(flacPath);
    ASSERT_TRUE(exported.ok);
    EXPECT_EQ(exported.rate, uint32_t(kRate));
    EXPECT_EQ(exported.bits, reference.bits);
    EXPECT_EQ(exported.channels, 2u);
    ASSERT_EQ(exported.samples.size(), reference.samples.size());
    size_t differing = 0;
    for (size_t i = 0; i < exported.samples.size(); ++i)
        differing += exported.samples[i] != reference.samples[i];
    EXPECT_EQ(differing, 0u);
}

} // namespace
} // namespace quorvel::test
