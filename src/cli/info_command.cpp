// `quorvel info FILE [--json] [--cells]`: the summary of a song file, or of a MIDI file as it
// imports.
#include "cli/commands.h"
#include "cli/dx7_bank_commands.h"
#include "cli/song_info.h"
#include "cli/song_input.h"
#include "platform/file_access.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <memory>

namespace quorvel {

namespace {

struct InfoOptions {
    std::string path;
    bool json = false;
    bool cells = false;
};

} // namespace

void addInfoCommand(CLI::App& app, CliContext& context)
{
    auto options = std::make_shared<InfoOptions>();
    CLI::App* info =
        app.add_subcommand("info", "Show the summary of a song, a MIDI file or a DX7 voice file");
    info->add_option("FILE", options->path,
                     "Song (.qrvs), MIDI file (.mid, .midi, .smf, .rmi) or DX7 voices (.syx)")
        ->required();
    CLI::Option* json = info->add_flag("--json", options->json, "Print one JSON object");
    info->add_flag("--cells", options->cells, "With --json: list the non-empty cells too")
        ->needs(json);
    info->callback([options, &context] {
        if (isDx7Input(options->path)) {
            runDx7Info(context, options->path, options->json);
            return;
        }
        OpenedSong song = openSongForCommand(context, options->path);
        if (!song.engine) {
            context.exitCode = song.exitCode;
            return;
        }
        if (options->json)
            writeSongInfoJson(context.out, *song.engine, options->cells);
        else
            context.out << formatSongInfoText(*song.engine);
        // A full disk or a closed pipe shows only when the buffered text is flushed; a truncated
        // summary must not end with success.
        errno = 0;
        context.out.flush();
        if (!context.out) {
            const int error = outputErrno(context);
            printError(context, "can't write the summary to standard output" +
                                    (error ? ": " + fileErrorText(error) : std::string()));
            context.exitCode = kExitFailure;
            return;
        }
        context.exitCode = song.exitCode;
    });
}

} // namespace quorvel
