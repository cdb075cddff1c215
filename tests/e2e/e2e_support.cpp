/*
 * Builds the argument and environment strings, starts the program with posix_spawn, waits for it
 * to end and returns its exit code with what it wrote. Both streams go through files in the test's
 * folder under fixed names, so runs sharing a folder must follow one another. The files are read
 * back after the wait, when the program has finished writing.
 */
#include "e2e_support.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>

extern char** environ;

namespace quorvel::test {

RunResult runQuorvel(const TempFolder& dir, const std::vector<std::string>& args,
                     const RunOptions& options)
{
    std::vector<std::string> all{QUORVEL_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken once `all` is complete; adding a string later could move the others and
    // leave these dangling.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env{"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.file("config"),
                                 "XDG_DATA_HOME=" + dir.file("data"), "LC_ALL=C"};
    // The sanitizer builds' options (suppressions, leak checks) reach the program as well.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // "ASAN_OPTIONS=a=b" gives "ASAN_OPTIONS", cut at the first '='.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name == "PATH" || name.ends_with("SAN_OPTIONS"))
            env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out =
        options.stdoutPath.empty() ? dir.file("stdout.txt") : options.stdoutPath;
    const std::string err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    if (spawned != 0)
        return result;
    // Called before the wait: until waitpid collects the process its pid can't be reused, so a
    // signal can't hit another one.
    if (options.whileRunning)
        options.whileRunning(pid);
    int status = 0;
    // A program ended by a signal fails WIFEXITED, and `code` keeps its -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    const std::vector<uint8_t> e = readFile(err);
    result.err.assign(e.begin(), e.end());
    std::filesystem::remove(err);
    // The captured streams must not show up among the files a test looks for in `dir`.
    if (options.stdoutPath.empty()) {
        const std::vector<uint8_t> o = readFile(out);
        result.out.assign(o.begin(), o.end());
        std::filesystem::remove(out);
    }
    return result;
}

} // namespace quorvel::test
