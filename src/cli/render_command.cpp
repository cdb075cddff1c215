// `quorvel render INPUT -o OUTPUT [options]`: a song or MIDI file rendered to WAVE, FLAC or MP3,
// whole or as one file per track, with a progress bar on a terminal.
#include "cli/commands.h"
#include "cli/dx7_bank_commands.h"
#include "cli/end_signals.h"
#include "cli/midi_input.h"
#include "engine/fm_engine.h"
#include "exchange/audio_export.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace quorvel {

namespace {

// The only values --rate accepts; the option's check uses this list.
constexpr int kRates[] = {24000, 32000, 44100, 48000, 88200, 96000};
// The position matters as well as the value: buildSettings passes a constant bitrate on as 100
// plus its index here, so reordering the table would select other bitrates.
constexpr int kBitrates[16] = {8,  16,  24,  32,  40,  48,  64,  80,
                               96, 112, 128, 160, 192, 224, 256, 320};

// The option values as typed, with the defaults used when an option is absent. A default can't be
// told from the same value typed by the user, so buildSettings asks the parser which options were
// given.
struct RenderOptions {
    std::string input;
    std::string output;
    int rate = 48000;
    std::string bits = "16";
    int from = 0;
    // -1 stands for the last pattern. The option's check refuses negative numbers, so this value
    // comes only from the default, and runRender replaces it once the song is open.
    int to = -1;
    int loops = 0;
    int flacLevel = 5;
    int mp3Cbr = 0;
    int mp3Vbr = 2;
    std::string tracks;
    std::string library;
    bool quiet = false;
};

// The command line has no audio stream to close.
struct NoAudio : ExportAudioControl {
    void suspendAudio() override {}
    void reopenAudio() override {}
};

// Carries the request to stop from the signal handler to the wait loop in runRender.
std::atomic<bool> gInterrupted{false};

// Only sets the flag: stopping the export is not work for a signal handler, so the wait loop does
// it.
void onInterrupt(int)
{
    gInterrupted.store(true);
}

// Chooses the format from the extension in any letter case and returns -1 for none or an unknown
// one. In "takes.wav/song" the dot lies before the last slash, so the name has no extension.
int formatOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return -1;
    const char* ext = path.c_str() + dot + 1;
    if (strcasecmp(ext, "wav") == 0)
        return kExportWave;
    if (strcasecmp(ext, "flac") == 0)
        return kExportFlac;
    if (strcasecmp(ext, "mp3") == 0)
        return kExportMp3;
    return -1;
}

// "1,2;3;4-6": tracks separated by ";", each a list of 1-based channels and ranges.
bool parseTracks(const std::string& text, std::vector<std::vector<int>>& tracks, std::string& why)
{
    std::stringstream all(text);
    std::string track;
    while (std::getline(all, track, ';')) {
        // Starts cleared for each track. Marking channels here removes duplicates and sorts them:
        // "3,1,3" becomes the list 0, 2.
        bool channels[kChannelCount] = {};
        std::stringstream items(track);
        std::string item;
        bool any = false;
        while (std::getline(items, item, ',')) {
            int first, last;
            char dash = 0;
            std::istringstream in(item);
            // Also catches an empty item, as in "1,,2", and a number too large for int.
            if (!(in >> first)) {
                why = "'" + item + "' in '" + track + "' is not a channel number";
                return false;
            }
            last = first;
            // A lone number ends the text, so reading the dash fails and last stays equal to
            // first. If something does follow, it must be a dash and another number: "4-" and "4
            // 5" are both refused.
            if (in >> dash && (dash != '-' || !(in >> last))) {
                why = "'" + item + "' is neither a channel nor a range like 4-6";
                return false;
            }
            // Skips trailing blanks and then requires the end of the item, so "4-6 " passes and
            // "4-6x" does not.
            if (!(in >> std::ws).eof()) {
                why = "'" + item + "' is neither a channel nor a range like 4-6";
                return false;
            }
            // Must come before the loop below, which uses these numbers as array indexes. Reversed
            // ranges such as "6-4" are refused here too.
            if (first < 1 || last > kChannelCount || first > last) {
                why = "'" + item + "': channels are 1 to 24";
                return false;
            }
            for (int c = first; c <= last; ++c)
                channels[c - 1] = true;
            any = true;
        }
        // An empty track between separators, as in "1;;2", ends here as track 2. A single trailing
        // ";" adds no track, because getline finds nothing after it.
        if (!any) {
            why = "track " + std::to_string(tracks.size() + 1) + " has no channel";
            return false;
        }
        // Turns the marks into 0-based channel numbers, so "1,2;3;4-6" gives the lists 0, 1 then 2
        // then 3, 4, 5.
        std::vector<int> list;
        for (int c = 0; c < kChannelCount; ++c)
            if (channels[c])
                list.push_back(c);
        tracks.push_back(list);
    }
    if (tracks.empty()) {
        why = "no track given";
        return false;
    }
    return true;
}

std::string duration(double seconds)
{
    char text[32];
    const int minutes = static_cast<int>(seconds / 60);
    std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - 60.0 * minutes);
    return text;
}

// Redraws the bar in place on standard error, which keeps it out of the command's normal output.
// The carriage return goes back to the line start, and the closing escape sequence erases what a
// longer previous line left behind.
void drawProgress(const ExportJob& job, int trackCount, double realtime)
{
    // The clamp keeps the bar within its 30 cells. Integer division rounds down: 50 % fills 15
    // cells and 3 % fills none.
    const int percent = std::clamp(job.progress.load(), 0, 100);
    char bar[31];
    for (int i = 0; i < 30; ++i)
        bar[i] = i < percent * 30 / 100 ? '#' : '.';
    bar[30] = 0;
    std::fprintf(stderr, "\r[%s] %3d %%  pattern %u", bar, percent, job.progressPattern.load());
    // currentTrack counts from 0, so the first of three tracks shows as 1/3.
    if (trackCount > 1)
        std::fprintf(stderr, "  track %d/%d", job.currentTrack.load() + 1, trackCount);
    std::fprintf(stderr, "  %.1fx realtime \x1b[K", realtime);
    std::fflush(stderr);
}

// Returns false every time, so buildSettings can report and fail in one statement; runRender
// ignores the result and returns by itself.
bool usage(CliContext& context, const std::string& message)
{
    printError(context, message);
    context.exitCode = kExitUsage;
    return false;
}

// Checks the options against each other and fills the export settings without touching the input,
// so a wrong combination is refused before a song is loaded. On false the message is printed and
// the exit code set, and the settings may be half filled.
bool buildSettings(const RenderOptions& o, CLI::App& command, CliContext& context,
                   ExportSettings& s)
{
    s.format = formatOf(o.output);
    if (s.format < 0)
        return usage(context,
                     "the output must end in .wav, .flac or .mp3: " + quotedPath(o.output));
    // Counts whether the option was typed, not what it holds: "--bits 16" with MP3 output is
    // refused although 16 is also the default.
    const bool bitsGiven = command.count("--bits") > 0;
    const bool cbrGiven = command.count("--mp3-cbr") > 0;
    const bool vbrGiven = command.count("--mp3-vbr") > 0;
    if (s.format != kExportMp3 && (cbrGiven || vbrGiven))
        return usage(context, "--mp3-cbr and --mp3-vbr apply to MP3 output");
    if (s.format != kExportFlac && command.count("--flac-level") > 0)
        return usage(context, "--flac-level applies to FLAC output");
    if (s.format == kExportMp3 && bitsGiven)
        return usage(context,
                     "MP3 output is always encoded from 16-bit samples; --bits does not apply");
    if (cbrGiven && vbrGiven)
        return usage(context, "choose --mp3-cbr or --mp3-vbr, not both");
    static const char* const kBits[] = {"8", "16", "24", "32", "float"};
    // The depth is passed on as its position in kBits, so "16" becomes 1 and "float" becomes 4,
    // the index the FLAC test below refuses.
    s.bitDepthIndex = -1;
    for (int i = 0; i < 5; ++i)
        if (o.bits == kBits[i])
            s.bitDepthIndex = i;
    if (s.bitDepthIndex < 0)
        return usage(context, "--bits must be 8, 16, 24, 32 or float");
    if (s.format == kExportFlac && s.bitDepthIndex == 4)
        return usage(context, "FLAC has no float samples: use --bits 8, 16, 24 or 32");
    // encoderSetting means something different per format: the compression level for FLAC, and for
    // MP3 a quality from 0 to 9 or, from 100 up, a constant bitrate. WAVE leaves it as it was.
    if (s.format == kExportFlac)
        s.encoderSetting = o.flacLevel;
    if (s.format == kExportMp3) {
        s.encoderSetting = o.mp3Vbr;
        if (cbrGiven) {
            s.encoderSetting = -1;
            // For 128 kbit/s the match is at index 10, giving 110. The offset keeps bitrates apart
            // from the quality values 0 to 9, and a value not in the table leaves -1.
            for (int i = 0; i < 16; ++i)
                if (kBitrates[i] == o.mp3Cbr)
                    s.encoderSetting = 100 + i;
            if (s.encoderSetting < 0)
                return usage(
                    context,
                    "--mp3-cbr must be one of 8, 16, 24, 32, 40, 48, 64, 80, 96, 112, 128, "
                    "160, 192, 224, 256, 320");
        }
    }
    s.loopCount = o.loops;
    s.fromPattern = o.from;
    // May still be -1 here, because the number of patterns is not known until the song is open.
    s.toPattern = o.to;
    return true;
}

// Runs the command in order: check the options, open the input, fix the pattern range, start the
// export, wait for it and report. Each failure before the export sets the exit code and returns.
void runRender(const RenderOptions& o, CLI::App& command, CliContext& context)
{
    ExportSettings settings;
    if (!buildSettings(o, command, context, settings))
        return;
    // Created before the song is opened, because the track lists are parsed straight into it.
    auto job = std::make_unique<ExportJob>();
    if (!o.tracks.empty()) {
        std::string why;
        if (!parseTracks(o.tracks, job->exportTracks, why)) {
            usage(context, "--tracks: " + why);
            return;
        }
    }

    // Voice data has no song: read as one it passed for a damaged song and rendered noise.
    if (isDx7Input(o.input)) {
        printError(context,
                   quotedPath(o.input) +
                       " holds DX7 voices, not a song; 'quorvel convert' makes instruments "
                       "of them");
        context.exitCode = kExitFailure;
        return;
    }
    OpenedSong song = isMidiPath(o.input)
                          ? openMidiForCommand(context, o.input, MidiImportSettings{}, o.library,
                                               "what could be read is rendered")
                          : openSongForCommand(context, o.input, "what could be read is rendered");
    // Only a missing engine ends the command. A damaged song that could be partly read still has
    // one; it is rendered, and its exit code is returned at the end.
    if (!song.engine) {
        context.exitCode = song.exitCode;
        return;
    }
    FmEngine& engine = *song.engine;
    const int patterns = static_cast<int>(engine.patternCount);
    // Has to precede the range checks, which use patterns - 1 as the last valid number.
    if (patterns == 0) {
        printError(context, quotedPath(o.input) + " has no pattern to render");
        context.exitCode = kExitFailure;
        return;
    }
    // The default end is resolved before the comparisons, since -1 would otherwise put every start
    // after the end. With 8 patterns it becomes 7, while a typed 8 is refused below.
    if (settings.toPattern < 0)
        settings.toPattern = patterns - 1;
    if (settings.fromPattern >= patterns || settings.toPattern >= patterns) {
        usage(context, "the song has patterns 0 to " + std::to_string(patterns - 1));
        return;
    }
    if (settings.fromPattern > settings.toPattern) {
        usage(context, "--from must not be after --to");
        return;
    }
    if (!setSampleRate(engine, o.rate)) {
        printError(context, "can't set the sample rate " + std::to_string(o.rate) + " Hz");
        context.exitCode = kExitFailure;
        return;
    }
    // Copied only now, when the pattern range is final; a change to the local settings after this
    // would not reach the export.
    job->settings = settings;

    // Checked before startExport so that a refused output name leaves the input untouched.
    if (refuseOutputOverInput(context, o.input, o.output))
        return;
    NoAudio audio;
    // Taken before the export starts, so the reported time and speed include its setup.
    const auto start = std::chrono::steady_clock::now();
    if (!startExport(engine, *job, o.output, audio)) {
        printError(context, job->failure);
        context.exitCode = kExitFailure;
        return;
    }
    // Ctrl+C, SIGTERM and SIGHUP end the current file where it got to, complete and playable.
    gInterrupted.store(false);
    // Held in an optional so the previous handlers can be put back before the function ends. It is
    // built in place because EndSignals can't be copied.
    std::optional<EndSignals> signals(std::in_place, onInterrupt);
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    const int trackCount =
        job->exportTracks.empty() ? 1 : static_cast<int>(job->exportTracks.size());
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto realtime = [&] {
        const double t = elapsed();
        // Seconds of audio per second of work: 480000 frames at 48000 Hz in 2 s give 5.0. The test
        // on t avoids dividing by zero.
        return t > 0 ? static_cast<double>(job->framesRendered.load()) / engine.sampleRate / t
                     : 0.0;
    };
    bool aborted = false;
    for (int tick = 0; !exportFinished(*job); ++tick) {
        // The local flag makes sure abortExport is called once. The loop then keeps waiting until
        // the export reports that it has finished.
        if (gInterrupted.load() && !aborted) {
            abortExport(engine, *job);
            aborted = true;
        }
        // The loop wakes about every 10 ms to react quickly to a signal, but redraws only on each
        // tenth pass, roughly every 100 ms.
        if (bar && tick % 10 == 0)
            drawProgress(*job, trackCount, realtime());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The handlers are restored only after this returns, so a signal during the finishing step
    // still just sets the flag and does not cut it short.
    const ExportOutcome outcome = finishExport(engine, *job, audio);
    signals.reset();
    if (bar) {
        // A finished render shows its full bar before the summary; any other end clears it.
        if (outcome == ExportOutcome::Written)
            drawProgress(*job, trackCount, realtime());
        std::fprintf(stderr, outcome == ExportOutcome::Written ? "\n" : "\r\x1b[K");
    }

    if (outcome == ExportOutcome::Failed) {
        printError(context, "can't write " + quotedPath(job->failedPath) + ": " + job->failure);
        context.exitCode = kExitFailure;
        return;
    }
    if (!o.quiet) {
        std::string line = outcome == ExportOutcome::Aborted ? "interrupted; wrote " : "wrote ";
        // An export by tracks can list several files, joined by commas. Lengths come from the
        // frame count: 480000 frames at 48000 Hz print as "0:10.0".
        for (size_t i = 0; i < job->files.size(); ++i) {
            const ExportedFile& f = job->files[i];
            line += (i ? ", " : "") + terminalText(f.path) + " (" +
                    duration(static_cast<double>(f.frames) / engine.sampleRate) + ")";
        }
        char speed[64];
        std::snprintf(speed, sizeof speed, " in %.1f s, %.1fx realtime", elapsed(), realtime());
        context.out << line << speed << '\n';
    }
    // An interrupted render counts as a failure even though its files are listed. Otherwise the
    // input's own code is returned, so a damaged song doesn't end as a plain success.
    context.exitCode = outcome == ExportOutcome::Aborted ? kExitFailure : song.exitCode;
}

} // namespace

void addRenderCommand(CLI::App& app, CliContext& context)
{
    // Shared because the parser stores values through references into this object and runs the
    // callback after this function has returned. The callback's copy of the pointer keeps it
    // alive; context is captured by reference and must outlive the parse.
    auto o = std::make_shared<RenderOptions>();
    CLI::App* render =
        app.add_subcommand("render", "Render a song or MIDI file to WAVE, FLAC or MP3");
    render->add_option("INPUT", o->input, "Song (.qrvs) or MIDI file (.mid, .midi, .smf, .rmi)")
        ->required();
    render->add_option("-o,--output", o->output, "File to write: .wav, .flac or .mp3")->required();
    render->add_option("--rate", o->rate, "Sample rate in Hz (default 48000)")
        ->check(CLI::IsMember(std::vector<int>(std::begin(kRates), std::end(kRates))));
    render->add_option("--bits", o->bits, "8, 16, 24, 32 or float (WAVE only); default 16");
    render->add_option("--from", o->from, "First pattern (default 0)")
        ->check(CLI::NonNegativeNumber);
    render->add_option("--to", o->to, "Last pattern (default the last one)")
        ->check(CLI::NonNegativeNumber);
    render->add_option("--loops", o->loops, "Play the song N more times, 0..10 (default 0)")
        ->check(CLI::Range(0, 10));
    render->add_option("--flac-level", o->flacLevel, "FLAC compression level 0..8 (default 5)")
        ->check(CLI::Range(0, 8));
    // Has no check here, unlike its neighbours; buildSettings compares the value with kBitrates
    // and lists the allowed ones in its message.
    render->add_option("--mp3-cbr", o->mp3Cbr, "MP3 constant bitrate in kbit/s");
    render->add_option("--mp3-vbr", o->mp3Vbr, "MP3 VBR quality 0 (best) .. 9 (default 2)")
        ->check(CLI::Range(0, 9));
    render->add_option("--tracks", o->tracks, "One file per track: \"1,2;3;4-6\" (channels 1..24)");
    render->add_option("--library", o->library,
                       "MIDI input: folder with gmlist.ini and instruments/");
    render->add_flag("--quiet", o->quiet, "No progress bar and no summary line");
    render->callback([o, render, &context] { runRender(*o, *render, context); });
}

} // namespace quorvel
