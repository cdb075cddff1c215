#include "cli/cli.h"

#include "cli/commands.h"
#include "config/version.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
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

bool OutputFileBuffer::drain()
{
    const char* at = pbase();
    while (at < pptr()) {
        const ssize_t n = ::write(m_fd, at, size_t(pptr() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;
            setp(m_buffer, m_buffer + sizeof m_buffer);
            return false;
        }
        at += n;
    }
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return true;
}

OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type c)
{
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OutputFileBuffer::sync()
{
    return drain() ? 0 : -1;
}

int outputErrno(const CliContext& context)
{
    return context.outputError && *context.outputError ? *context.outputError : errno;
}

void printError(CliContext& context, const std::string& message)
{
    context.err << "quorvel: " << terminalText(message) << '\n';
}

std::string terminalText(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto hexByte = [&](const char* prefix, unsigned char byte) {
        out += prefix;
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    };
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](size_t i) {
        return i < text.size() && (byteAt(i) & 0xC0) == 0x80;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = byteAt(i);
        if (c < 0x80) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20 || c == 0x7F)
                hexByte("\\x", c);
            else
                out += char(c);
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 when it is not one: no overlong
        // forms, no surrogates, nothing above U+10FFFF.
        size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF && continuation(i + 1))
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2) &&
                 !(c == 0xE0 && byteAt(i + 1) < 0xA0) && !(c == 0xED && byteAt(i + 1) > 0x9F))
            length = 3;
        else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) &&
                 continuation(i + 3) && !(c == 0xF0 && byteAt(i + 1) < 0x90) &&
                 !(c == 0xF4 && byteAt(i + 1) > 0x8F))
            length = 4;
        if (length == 0) {
            hexByte("\\x", c);
            ++i;
            continue;
        }
        // U+0080..U+009F are the C1 controls (CSI, OSC and the like on some terminals).
        if (length == 2 && c == 0xC2 && byteAt(i + 1) < 0xA0)
            hexByte("\\u00", byteAt(i + 1));
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string quotedPath(const std::string& path)
{
    return "'" + path + "'";
}

namespace {

// What a command wrote must have reached its standard output: a full disk or a closed pipe shows
// only when the buffered text is flushed, and a command (or --help, --version) whose text was
// lost must not end with success. A command that failed already said why.
int checkOutput(CliContext& context, int code)
{
    errno = 0;
    context.out.flush();
    if (context.out || (code != kExitOk && code != kExitDamaged))
        return code;
    const int error = outputErrno(context);
    printError(context, "can't write to standard output" +
                            (error ? ": " + std::string(std::strerror(error)) : std::string()));
    return kExitFailure;
}

int parseAndRun(int argc, const char* const* argv, CliContext& context);

} // namespace

int runCli(int argc, const char* const* argv, CliContext& context)
{
    return checkOutput(context, parseAndRun(argc, argv, context));
}

namespace {

int parseAndRun(int argc, const char* const* argv, CliContext& context)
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

} // namespace

} // namespace quorvel
