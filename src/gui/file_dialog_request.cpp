/*
 * Chooses the folder a file dialog opens in and turns free text into a file name, answering with
 * an empty string whenever nothing usable is left.
 */
#include "gui/file_dialog_request.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quorvel {
namespace {

std::string folderOf(const std::string& path)
{
    // The slash stays in the result, so "/b.qrvs" gives "/" and not an empty string, which
    // isFolder would turn down.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isFolder(const std::string& path)
{
    // With an error code, is_directory reports a failed lookup as false and does not throw.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string withSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

} // namespace

std::string dialogStartFolder(const std::string& lastUsed, const std::string& songPath,
                              const std::string& otherwise)
{
    for (const std::string& folder : {lastUsed, folderOf(songPath), otherwise})
        if (isFolder(folder))
            return withSlash(folder);
    return {};
}

std::string userHomeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

std::string fileNameOf(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // For "  a b " first is 2 and the last non-space is 4, so three characters remain: "a b".
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

} // namespace quorvel
