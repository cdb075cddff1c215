// `quorvel convert INPUT -o OUTPUT`: MIDI files to songs (the import) and songs to MIDI files (the
// export), plus the MIDI input that render and info share.
#include "cli/commands.h"
#include "cli/dx7_bank_commands.h"
#include "cli/end_signals.h"
#include "cli/midi_input.h"
#include "config/ini_document.h"
#include "engine/song.h"
#include "exchange/midi_export.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/song_file.h"
#include "platform/file_access.h"
#include "platform/folders.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <strings.h>

namespace quorvel {

namespace {

// Compares what follows the last dot, ignoring case, with an extension given without its dot:
// "Tune.MID" matches "mid". A path with no dot matches nothing.
bool hasExtension(const std::string& path, const char* extension)
{
    // A dot before the last slash belongs to a folder name: "songs.mid/tune" has no extension,
    // although its last dot is followed by "mid/tune".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

// gmlist.ini and the instrument files of a library folder.
class FolderGmLibrary : public GmLibrary {
  public:
    // A missing gmlist.ini is said when the library supplies the instruments of an import.
    FolderGmLibrary(CliContext& context, std::string folder, bool forImport = true)
        : m_folder(std::move(folder)), m_scratch(createEngine())
    {
        const IniResult loaded = m_gmList.loadFile(m_folder + "gmlist.ini");
        if (!loaded.ok && forImport)
            printError(context, "can't load " + quotedPath(m_folder + "gmlist.ini") + " (" +
                                    loaded.reason + "); every instrument is the default one");
    }

    // The section is chosen by percussion, and "0" is handed over as the fallback for a key the
    // list does not hold, so a list that failed to load still gives an answer for every key.
    std::string gmListValue(bool percussion, const std::string& key) const override
    {
        return m_gmList.value(percussion ? "percussion" : "melodic", key, "0");
    }

    // Returns false without touching out when the name is refused, the file can't be read or its
    // contents don't load; out is written only as the last step.
    bool loadLibraryInstrument(const std::string& name, Instrument& out) const override
    {
        // Names come from gmlist.ini: a path below the instruments folder, never above it.
        if (!m_scratch || name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
            return false;
        // The name may hold subfolders but not the extension: "keys/piano" reads
        // instruments/keys/piano.qrvi below the library folder.
        const std::optional<std::vector<uint8_t>> bytes =
            readWholeFile(m_folder + "instruments/" + name + ".qrvi");
        // The file is loaded into slot 0 of the scratch engine and copied out from there, so the
        // song being built is not involved and each load replaces the one before.
        if (!bytes || loadInstrument(*m_scratch, *bytes, 0) != kLoadOk)
            return false;
        out = m_scratch->instruments[0];
        return true;
    }

  private:
    // Either empty or ending in "/", as libraryFolder returns it: file names are appended
    // directly.
    std::string m_folder;
    // Made once and reused by each load. The const loader still writes into it through the
    // pointer, so one library object can't serve two loads at the same time. When it is null,
    // every load returns false.
    std::unique_ptr<FmEngine> m_scratch;
    IniDocument m_gmList;
};

// The library folder with its trailing "/": the one given, else the program's.
std::string libraryFolder(const std::string& given)
{
    std::string folder = given.empty() ? exeDir() : given;
    // An empty folder stays empty, which makes the paths relative to the current directory; adding
    // the slash there would point at the file system's root instead.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The values of the command's options. The parser writes into these fields, and an option left out
// keeps the initializer, so 8 and 128 are the real defaults and the help texts in
// addConvertCommand have to repeat them.
struct ConvertOptions {
    std::string input;
    std::string output;
    int rowsPerQuarter = 8;
    int patternSize = 128;
    bool quantize = false;
    std::string map;
    std::string library;
};

// "INSTR:CHANNEL:PROGRAM,...": instrument numbers as the song shows them (0-based), MIDI
// channels 1..16, programs 0..127; on channel 10 the program is the drum note 23..84.
bool applyMap(const std::string& text, MidiExportTables& tables, std::string& why)
{
    std::stringstream entries(text);
    std::string entry;
    // An empty entry between two commas is refused as malformed, while one trailing comma is
    // accepted, since getline then finds nothing more to read. When an instrument is named twice,
    // the last entry wins.
    while (std::getline(entries, entry, ',')) {
        int instrument, channel, program;
        char colon1, colon2;
        std::istringstream in(entry);
        // The stream skips spaces between the parts, and the final ws and eof test refuses
        // anything left after the program, so "3:1:5x" fails. A number too large for an int fails
        // here too.
        if (!(in >> instrument >> colon1 >> channel >> colon2 >> program) || colon1 != ':' ||
            colon2 != ':' || !(in >> std::ws).eof()) {
            why = "'" + entry + "' is not INSTR:CHANNEL:PROGRAM";
            return false;
        }
        if (instrument < 0 || instrument > 254 || channel < 1 || channel > 16) {
            why = "'" + entry + "': instruments are 0..254 and channels 1..16";
            return false;
        }
        // The user counts channels from 1 and the tables from 0, so the comparison is made on the
        // lowered number.
        const bool drums = channel - 1 == kMidiDrumChannel;
        if (drums ? (program < 23 || program > 84) : (program < 0 || program > 127)) {
            why = "'" + entry +
                  "': " + (drums ? "drum notes on channel 10 are 23..84" : "programs are 0..127");
            return false;
        }
        // The checks above keep the index within 0..254 and both values within a byte. Drum notes
        // are stored counted from 23: "3:10:38" gives instrument 3 the drum channel and program 38
        // - 23 = 15. Entries before a bad one have already been stored when false is returned, so
        // the caller must then drop the tables.
        tables.channel[instrument] = static_cast<uint8_t>(channel - 1);
        tables.program[instrument] = static_cast<uint8_t>(drums ? program - 23 : program);
    }
    return true;
}

// Picks the conversion from the kind of the input and the extension of the output, and reports
// through context.exitCode. Options that belong to another direction are refused as a usage error
// instead of being ignored, and this happens before the input is opened for conversion.
void runConvert(const ConvertOptions& o, CliContext& context, bool mapGiven,
                bool importOptionsGiven)
{
    if (refuseOutputOverInput(context, o.input, o.output))
        return;
    // Tested before the extensions of the output, because here the output names a folder and may
    // have any name.
    if (isDx7Input(o.input)) {
        if (mapGiven || importOptionsGiven) {
            printError(context, "a DX7 file converts into a folder of instruments; --map and the "
                                "MIDI import options do not apply");
            context.exitCode = kExitUsage;
            return;
        }
        runDx7Convert(context, o.input, o.output);
        return;
    }
    const bool toSong = hasExtension(o.output, "qrvs");
    // Narrower than isMidiPath: .smf and .rmi are read but not offered as an output.
    const bool toMidi = hasExtension(o.output, "mid") || hasExtension(o.output, "midi");
    if (isMidiPath(o.input) && toSong) {
        if (mapGiven) {
            printError(context, "--map applies to a song converted to MIDI");
            context.exitCode = kExitUsage;
            return;
        }
        MidiImportSettings settings;
        settings.rowsPerQuarterNote = o.rowsPerQuarter;
        settings.defaultPatternSize = o.patternSize;
        // The option and the setting are opposites: without --quantize, notes off the rows keep
        // their timing.
        settings.preserveUnquantizedNotes = !o.quantize;
        OpenedSong song = openMidiForCommand(context, o.input, settings, o.library,
                                             "what could be read is converted");
        if (!song.engine) {
            context.exitCode = song.exitCode;
            return;
        }
        int error = 0;
        if (!saveSong(*song.engine, o.output, &error)) {
            printError(context,
                       "can't write " + quotedPath(o.output) + ": " + fileErrorText(error));
            context.exitCode = kExitFailure;
            return;
        }
        // A damaged input whose readable part was saved still ends with kExitDamaged, not with
        // success.
        context.exitCode = song.exitCode;
        return;
    }
    if (!isMidiPath(o.input) && toMidi) {
        if (importOptionsGiven) {
            printError(context, "--rows-per-quarter, --pattern-size and --quantize apply to a MIDI "
                                "file converted to a song");
            context.exitCode = kExitUsage;
            return;
        }
        OpenedSong song = openSongForCommand(context, o.input, "what could be read is converted");
        if (!song.engine) {
            context.exitCode = song.exitCode;
            return;
        }
        // The library tells its drums apart by their origin, whatever their names say.
        const FolderGmLibrary library(context, libraryFolder(o.library), false);
        // The map is applied over a full set of defaults, so instruments it doesn't name keep
        // theirs, and an empty --map changes nothing.
        MidiExportTables tables = defaultMidiExportTables(*song.engine, libraryDrums(library));
        std::string why;
        if (!o.map.empty() && !applyMap(o.map, tables, why)) {
            printError(context, "--map: " + why);
            context.exitCode = kExitUsage;
            return;
        }
        int error = 0;
        if (!exportMidiFile(*song.engine, o.output, tables, &error)) {
            printError(context,
                       "can't write " + quotedPath(o.output) + ": " + fileErrorText(error));
            context.exitCode = kExitFailure;
            return;
        }
        context.exitCode = song.exitCode;
        return;
    }
    // Reached by pairs such as song to song or MIDI to MIDI, and by an output with an unknown
    // extension.
    printError(context,
               "convert turns a MIDI file (.mid, .midi, .smf, .rmi) into a song (.qrvs) or a song "
               "into a MIDI file (.mid, .midi); " +
                   quotedPath(o.input) + " to " + quotedPath(o.output) + " is neither");
    context.exitCode = kExitUsage;
}

} // namespace

// Goes by the name alone; the contents are not looked at.
bool isMidiPath(const std::string& path)
{
    return hasExtension(path, "mid") || hasExtension(path, "midi") || hasExtension(path, "smf") ||
           hasExtension(path, "rmi");
}

// The engine is moved into the result only at the end, so each early return leaves it null.
// Callers must test the engine first and take the exit code from the result in both cases.
OpenedSong openMidiForCommand(CliContext& context, const std::string& path,
                              const MidiImportSettings& settings, const std::string& libraryDir,
                              const std::string& damagedNote)
{
    OpenedSong result;
    std::optional<CommandInput> input = readCommandInput(context, path, result);
    if (!input)
        return result;
    FolderGmLibrary library(context, libraryFolder(libraryDir));
    MidiImportReport report;
    if (importMidiBytes(*input->engine, input->bytes.data(), input->bytes.size(), settings, library,
                        &report) != kMidiImportOk) {
        printError(context, "can't load " + quotedPath(path) + ": out of memory");
        return result;
    }
    // Provisional: the damage checks below replace it. Damage with no pattern read gives
    // kExitFailure and no engine; damage with some patterns gives kExitDamaged and a usable
    // engine.
    result.exitCode = kExitOk;
    // Damage before the first event (no ticks per quarter note, a cut header) leaves no song at
    // all: one line says so, instead of a note that what was read is used and a second line
    // that there is nothing.
    if (report.damaged && input->engine->patternCount == 0) {
        printError(context, quotedPath(path) + ": the file seems damaged (" + report.problem +
                                "); nothing could be read");
        result.loadCode = kLoadDamaged;
        result.exitCode = kExitFailure;
        return result;
    }
    if (report.damaged) {
        printError(context, quotedPath(path) + ": the file seems damaged (" + report.problem +
                                "); " + damagedNote);
        result.loadCode = kLoadDamaged;
        result.exitCode = kExitDamaged;
    }
    // Only a notice: a song cut at the limit keeps the exit code set above.
    if (report.patternLimit)
        printError(context,
                   quotedPath(path) +
                       ": the song reached 255 patterns; the rest of the file was left out");
    result.engine = std::move(input->engine);
    return result;
}

void addConvertCommand(CLI::App& app, CliContext& context)
{
    // Shared because the parser fills the fields and runs the callback after this function has
    // returned; the callback's copy of the pointer keeps them alive.
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* convert = app.add_subcommand(
        "convert",
        "Convert a MIDI file into a song, a song into a MIDI file, or DX7 voices into instruments");
    convert
        ->add_option("INPUT", o->input,
                     "MIDI file (.mid, .midi, .smf, .rmi), song (.qrvs) or DX7 voices (.syx)")
        ->required();
    convert
        ->add_option(
            "-o,--output", o->output,
            "Song (.qrvs) or MIDI file (.mid) to write, or the folder for a DX7 file's instruments")
        ->required();
    // A value outside the range fails during parsing, so the callback doesn't run and the program
    // ends with kExitUsage.
    CLI::Option* rows = convert
                            ->add_option("--rows-per-quarter", o->rowsPerQuarter,
                                         "MIDI import: pattern rows per quarter note (default 8)")
                            ->check(CLI::Range(1, 32));
    CLI::Option* size = convert
                            ->add_option("--pattern-size", o->patternSize,
                                         "MIDI import: rows of every pattern (default 128)")
                            ->check(CLI::Range(1, 256));
    CLI::Option* quantize =
        convert->add_flag("--quantize", o->quantize,
                          "MIDI import: move notes to the nearest row instead of delaying them");
    CLI::Option* map = convert->add_option(
        "--map", o->map,
        "MIDI export: \"INSTR:CHANNEL:PROGRAM,...\" (instrument 0..254, channel "
        "1..16, program 0..127, on channel 10 the drum note)");
    convert->add_option("--library", o->library,
                        "Folder with gmlist.ini and instruments/ (default: the program's)");
    convert->callback([o, &context, rows, size, quantize, map] {
        // A convert writes for a moment only: a signal then ends it at once, without the
        // temporary file that a later run would otherwise have to clear away.
        EndSignals signals(removeTemporariesAndEnd);
        // Counts, not values, tell whether an option was typed: "--rows-per-quarter 8" equals the
        // default but is still refused for a song input.
        runConvert(*o, context, map->count() > 0,
                   rows->count() + size->count() + quantize->count() > 0);
    });
}

} // namespace quorvel
