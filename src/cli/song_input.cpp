/*
 * Turns a path into an engine with a song loaded, or into a printed message and an exit code. MIDI
 * paths are handed to the import; other files are read whole, then loaded into a new engine. The
 * engine stays with the local input until the load result is known, so a caller receives one only
 * when there is something to work with.
 */
#include "cli/song_input.h"

#include "cli/midi_input.h"
#include "files/file_io.h"
#include "files/song_file.h"
#include "platform/file_access.h"

#include <cstring>

namespace quorvel {

std::optional<CommandInput> readCommandInput(CliContext& context, const std::string& path,
                                             OpenedSong& result)
{
    result.exitCode = kExitFailure;
    int error = 0;
    std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, &error);
    if (!bytes) {
        result.loadCode = kLoadUnreadable;
        printError(context, "can't open " + quotedPath(path) + ": " + fileErrorText(error));
        return std::nullopt;
    }
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine) {
        // loadCode is left alone here, since the file itself was read; exitCode already reports
        // the failure.
        printError(context, "can't initialize the FM synthesizer");
        return std::nullopt;
    }
    return CommandInput{std::move(*bytes), std::move(engine)};
}

bool refuseOutputOverInput(CliContext& context, const std::string& input, const std::string& output)
{
    // sameFile compares the files rather than the spelling of the paths, so this check has to run
    // before the output is opened for writing.
    if (!sameFile(input, output))
        return false;
    printError(context, quotedPath(output) + " is the input file " + quotedPath(input) +
                            ": writing it would destroy what is read; choose another output");
    context.exitCode = kExitFailure;
    return true;
}

OpenedSong openSongForCommand(CliContext& context, const std::string& path,
                              const std::string& damagedNote)
{
    // MIDI files open through the import, with the settings' defaults.
    if (isMidiPath(path))
        return openMidiForCommand(context, path, MidiImportSettings{}, "", damagedNote);
    OpenedSong result;
    std::optional<CommandInput> input = readCommandInput(context, path, result);
    if (!input)
        return result;
    result.loadCode = loadSongFromBytes(*input->engine, input->bytes);
    switch (result.loadCode) {
    case kLoadOk:
        result.exitCode = kExitOk;
        break;
    case kLoadDamaged:
        printError(context, quotedPath(path) + ": the file seems damaged; " + damagedNote);
        result.exitCode = kExitDamaged;
        break;
    // This case and those below return before the engine is moved out, so it is destroyed with
    // input and the result keeps a null engine and kExitFailure.
    case kLoadNewerVersion:
        printError(context, quotedPath(path) + ": created with a newer version of Quorvel");
        return result;
    case kLoadTooShort:
        printError(context, quotedPath(path) + ": not a Quorvel song (the file is too short)");
        return result;
    default:
        printError(context, "can't load " + quotedPath(path) + ": out of memory");
        return result;
    }
    // Reached only for a complete or a damaged song; both hand over the engine, and exitCode tells
    // them apart.
    result.engine = std::move(input->engine);
    return result;
}

} // namespace quorvel
