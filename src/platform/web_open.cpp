#include "platform/web_open.h"

#include "platform/file_dialog.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel {

bool isAcceptableWebAddress(std::string_view address)
{
    const bool http = address.substr(0, 7) == "http://" && address.size() > 7;
    const bool https = address.substr(0, 8) == "https://" && address.size() > 8;
    if (!http && !https)
        return false;
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

bool openWebAddress(const std::string& address, const char* program)
{
    if (!isAcceptableWebAddress(address) || !program)
        return false;
    std::string programName = program;
    std::string argument = address;
    char* argv[] = {programName.data(), argument.data(), nullptr};
    // The handler and the browser it starts look for their own session bus and settings.
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!addedToEnvironment(*entry))
            environment.push_back(*entry);
    environment.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environment.data()) != 0)
        return false;
    // The handler may run as long as the browser it starts; wait for it off this thread so it
    // leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace quorvel
