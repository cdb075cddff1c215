/*
 * Finds the folder for the user's data, creating it when needed, and the folder the program's
 * resources are read from. Folder strings are passed around with a trailing slash so that names
 * can be appended directly, and an empty string means that none was found.
 */
#include "platform/folders.h"

#include <climits>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

bool makeFolders(std::string_view path)
{
    std::string current;
    current.reserve(path.size());
    for (size_t i = 0; i <= path.size(); ++i) {
        // Each slash, and the end of the path, completes one prefix: "/a/b" creates "/a", then
        // "/a/b". EEXIST is also what a plain file in the way gives, which is why the result is
        // checked as a folder at the end.
        if (i == path.size() || path[i] == '/') {
            if (!current.empty() && current != "/" && ::mkdir(current.c_str(), 0755) != 0 &&
                errno != EEXIST)
                return false;
        }
        if (i < path.size())
            current += path[i];
    }
    return isFolder(std::string(path));
}

std::string dataDirFrom(const char* xdgConfigHome, const char* home)
{
    std::string base;
    // A relative value is treated as unset, since it would make the data folder depend on the
    // working directory.
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        base = withSlash(xdgConfigHome);
    else if (home && home[0] == '/')
        base = withSlash(home) + ".config/";
    else
        return {};
    const std::string folder = base + "quorvel/";
    return makeFolders(folder) ? folder : std::string();
}

std::string dataDir()
{
    return dataDirFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

bool hasResources(const std::string& dir)
{
    return !dir.empty() && isFolder(dir + "themes");
}

std::string resourceDirFor(const std::string& executableDir, const std::string& installDataDir)
{
    // A themes folder beside the executable wins over the installed data. When no candidate has
    // one, the executable's folder is returned anyway, so the result is empty only if that was
    // empty.
    if (executableDir.empty() || hasResources(executableDir))
        return executableDir;
    // <prefix>/bin/quorvel keeps its data in <prefix>/share/quorvel/, wherever the prefix was
    // moved.
    const std::string relative = executableDir + "../share/quorvel/";
    if (hasResources(relative))
        return relative;
    if (hasResources(installDataDir))
        return installDataDir;
    return executableDir;
}

std::string exeDir()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The slash is kept: "/opt/q/bin/quorvel" gives "/opt/q/bin/", ready for names to be appended.
    return resourceDirFor(path.substr(0, slash + 1), QUORVEL_INSTALL_DATA_DIR);
}

} // namespace quorvel
