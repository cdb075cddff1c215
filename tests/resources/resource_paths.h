// Where the resource tests find the repository's data files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel::test {

inline std::filesystem::path repoPath(const std::string& relative)
{
    return std::filesystem::path(QUORVEL_REPO_DIR) / relative;
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace quorvel::test
