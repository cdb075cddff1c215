// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel::test {

class TempFolder {
  public:
    TempFolder()
    {
        // mkdtemp replaces the six X in place, so the string has to be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-XXXXXX").string();
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // failure is only recorded.
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern + "/";
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // With its trailing "/".
    const std::string& path() const { return m_path; }

    // Creates the parent folders first, so names such as "themes/dark.ini" work. Binary mode keeps
    // CR LF as given.
    void write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(m_path + name).parent_path());
        std::ofstream(m_path + name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    std::string read(const std::string& name) const
    {
        std::ifstream in(m_path + name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

  private:
    std::string m_path;
};

} // namespace quorvel::test
