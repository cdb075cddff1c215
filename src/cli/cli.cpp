#include "cli/cli.h"

#include "cli/commands.h"
#include "config/version.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace quorvel {

namespace {

using AddCommand = void (*)(CLI::App&, CliContext&);

constexpr AddCommand kCommands[] = {
    addInfoCommand,
    addRenderCommand,
    addConvertCommand,
};

// "-o VALUE" and "--output VALUE" joined into "--output=VALUE": the parser takes a value that
// starts with a dash for an option of its own, and an output may well be named "-x.wav".
std::vector<std::string> joinOutputValues(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i > 0 && i + 1 < argc && (arg == "-o" || arg == "--output")) {
            args.push_back("--output=" + std::string(argv[++i]));
            continue;
        }
        args.push_back(arg);
    }
    return args;
}

} // namespace

void printError(CliContext& context, const std::string& message)
{
    context.err << "quorvel: " << message << '\n';
}

std::string quotedPath(const std::string& path)
{
    return "'" + path + "'";
}

int runCli(int argc, const char* const* argv, CliContext& context)
{
    CLI::App app{"Quorvel, a music composer built around a six-operator FM synthesizer.\n"
                 "Without a command it starts the desktop program, opening FILE when given.",
                 "quorvel"};
    app.set_version_flag("--version", std::string("quorvel ") + kProgramVersion);
    app.require_subcommand(0, 1);
    std::string path;
    app.add_option("FILE", path, "Song (.qrvs) or MIDI file to open in the desktop program");
    for (AddCommand add : kCommands)
        add(app, context);

    const std::vector<std::string> args = joinOutputValues(argc, argv);
    std::vector<const char*> joined;
    for (const std::string& arg : args)
        joined.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(joined.size()), joined.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, context.out, context.err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, context.out, context.err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, context.out, context.err);
    } catch (const CLI::ExtrasError&) {
        // The library's own text lists the arguments last to first; they are named here in the
        // order they were typed.
        const std::vector<std::string> extras = app.remaining(true);
        std::string message = extras.size() == 1 ? "The following argument was not expected:"
                                                 : "The following arguments were not expected:";
        for (const std::string& extra : extras)
            message += " " + extra;
        printError(context, message + " (see 'quorvel --help')");
        return kExitUsage;
    } catch (const CLI::ParseError& e) {
        printError(context, std::string(e.what()) + " (see 'quorvel --help')");
        return kExitUsage;
    } catch (const std::exception& e) {
        // A command that runs out of memory (or meets any other failure) ends with one line too.
        printError(context, e.what());
        return kExitFailure;
    }
    if (app.get_subcommands().empty()) {
        context.desktopRequested = true;
        context.desktopPath = path;
        return kExitOk;
    }
    return context.exitCode;
}

} // namespace quorvel
