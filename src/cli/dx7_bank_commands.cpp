/*
 * Serves the two commands that take voice files, one printing a summary and the other writing an
 * instrument file per voice. Both go through openDx7, which reads, decodes, prints warnings and
 * leaves the exit code in the context. They stop when it returns nothing and otherwise work from
 * the decoded voices. The code it leaves on success may already be kExitDamaged, so a later step
 * replaces it only for a failure. isDx7Input stands apart: callers use it to choose a command path
 * before anything is decoded.
 */
#include "cli/dx7_bank_commands.h"

#include "engine/voice.h"
#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "platform/file_access.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Reads and decodes the file; a refusal prints one line and sets the exit code. Warnings are
// printed and make the exit code kExitDamaged once the command is done.
std::optional<Dx7File> openDx7(CliContext& context, const std::string& path)
{
    int error = 0;
    const std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, &error);
    if (!bytes) {
        printError(context, "can't load " + quotedPath(path) + ": " + fileErrorText(error));
        context.exitCode = kExitFailure;
        return std::nullopt;
    }
    Dx7ReadResult read = readDx7Sysex(bytes->data(), bytes->size());
    if (!read.ok) {
        printError(context, "can't load " + quotedPath(path) + ": " + read.reason);
        context.exitCode = kExitFailure;
        return std::nullopt;
    }
    // The warnings are taken before the file is moved out in the return, because after that
    // read.file no longer holds the voices.
    const std::vector<std::string> warnings = dx7Warnings(read.file, path);
    for (const std::string& line : warnings)
        printError(context, line);
    context.exitCode = warnings.empty() ? kExitOk : kExitDamaged;
    // A member of a local is not moved implicitly on return, so without std::move the whole voice
    // list would be copied.
    return std::move(read.file);
}

// Gives "out/" for both "out" and "out/", so a file name can be appended directly. The emptiness
// test comes first because back() on an empty string is undefined.
std::string folderPath(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

// Tests the name first and the content second. A .syx name in any letter case is accepted without
// opening the file, so a missing one is reported later by openDx7.
bool isDx7Input(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // The last dot counts only when it follows the last slash: in "bank.syx/lead" the dot belongs
    // to a folder, and the content decides.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        strcasecmp(path.c_str() + dot + 1, "syx") == 0)
        return true;
    int error = 0;
    const int fd = openRegularFile(path, &error);
    // A file that can't be opened is simply not voice data here; the error is left to whatever the
    // caller opens next.
    if (fd < 0)
        return false;
    uint8_t head[6];
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    // A failed read (-1) or a file shorter than six bytes fails the comparison, so the header test
    // sees only a fully filled array.
    return got == ssize_t(sizeof head) && looksLikeDx7Sysex(head, sizeof head);
}

void runDx7Info(CliContext& context, const std::string& path, bool json)
{
    const std::optional<Dx7File> file = openDx7(context, path);
    if (!file)
        return;
    const bool bank = file->format == Dx7Format::Bank;
    if (json) {
        nlohmann::json doc;
        doc["file"] = path;
        doc["format"] = bank ? "dx7 bank" : "dx7 voice";
        doc["checksum_ok"] = file->checksumOk;
        doc["clamped_values"] = file->clampedValues;
        // Set to an array up front so that an empty voice list prints as [] and not as null.
        doc["voices"] = nlohmann::json::array();
        for (size_t v = 0; v < file->voices.size(); ++v) {
            const Dx7Voice& voice = file->voices[v];
            nlohmann::json entry;
            entry["number"] = v + 1;
            entry["name"] = dx7VoiceName(voice);
            // Algorithms are stored from 0 and shown from 1, so a stored 4 prints as 5; voice
            // numbers are shifted the same way.
            entry["algorithm"] = voice.algorithm + 1;
            const std::string note = dx7RoutingNote(voice.algorithm);
            entry["routing"] = note.empty() ? nlohmann::json(nullptr) : nlohmann::json(note);
            doc["voices"].push_back(entry);
        }
        context.out << doc.dump(2) << '\n';
    } else {
        context.out << quotedPath(path) << ": DX7 " << (bank ? "32-voice bank" : "single voice")
                    << '\n';
        for (size_t v = 0; v < file->voices.size(); ++v) {
            const Dx7Voice& voice = file->voices[v];
            char line[64];
            std::snprintf(line, sizeof line, "%3zu  %-10s  algorithm %2d", v + 1,
                          dx7VoiceName(voice).c_str(), voice.algorithm + 1);
            const std::string note = dx7RoutingNote(voice.algorithm);
            context.out << line << (note.empty() ? "" : "  (" + note + ")") << '\n';
        }
    }
    errno = 0;
    context.out.flush();
    // The stream may hold the text until the flush, so failure is tested only afterwards. It
    // replaces kExitDamaged too, since an incomplete summary matters more than a warning.
    if (!context.out) {
        printError(context, "can't write the summary to standard output");
        context.exitCode = kExitFailure;
    }
}

void runDx7Convert(CliContext& context, const std::string& input, const std::string& folder)
{
    const std::optional<Dx7File> file = openDx7(context, input);
    if (!file)
        return;
    // Keeps the code openDx7 chose, so a file with warnings is converted in full yet still ends
    // with kExitDamaged.
    const int warningsCode = context.exitCode;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        // mkdir makes only the last part of the path: for "a/b" with no "a" it fails and the error
        // is printed. The umask narrows the 0777 mode.
        if (mkdir(folder.c_str(), 0777) != 0) {
            printError(context,
                       "can't make the folder " + quotedPath(folder) + ": " + fileErrorText(errno));
            context.exitCode = kExitFailure;
            return;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        printError(context,
                   quotedPath(folder) +
                       " is not a folder; a DX7 file converts into a folder of instruments");
        context.exitCode = kExitUsage;
        return;
    }
    std::unique_ptr<FmEngine> engine = createEngine();
    // One instrument slot is enough, because each voice is converted into slot 0, saved, and then
    // overwritten by the next.
    if (!engine || !setInstrumentCount(*engine, 1)) {
        printError(context, "can't start the synthesizer: out of memory");
        context.exitCode = kExitFailure;
        return;
    }
    // names[v] belongs to voices[v]; the loop relies on the two lists having the same order and
    // length.
    const std::vector<std::string> names = dx7FileNames(file->voices);
    for (size_t v = 0; v < file->voices.size(); ++v) {
        engine->instruments[0] = convertDx7Voice(file->voices[v]);
        const std::string path = folderPath(folder) + names[v] + ".qrvi";
        if (!saveInstrument(*engine, path, 0)) {
            printError(context, "can't write " + quotedPath(path) + ": " + fileErrorText(errno));
            context.exitCode = kExitFailure;
            // Stops at the first file that can't be written; those already written stay in the
            // folder and have been listed.
            return;
        }
        context.out << "wrote " << quotedPath(path) << " (voice " << v + 1 << ", "
                    << dx7VoiceName(file->voices[v]) << ")\n";
    }
    context.out.flush();
    context.exitCode = warningsCode;
}

} // namespace quorvel
