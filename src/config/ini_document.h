// One ini document held for the whole run: loaded from a file, read with defaults, changed in
// place and written back with every key and comment it already had. Plain mode: one value per key
// (a repeated key replaces the earlier one), single-line values, bytes as they are in the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// What a load or a save did; the text says why it failed ("" on success), `error` is the errno
// value of the failed call (or kErrorNotRegularFile), 0 when the content was the problem.
struct IniResult {
    bool ok = false;
    std::string reason;
    int error = 0;
};

class IniDocument {
  public:
    IniDocument();
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;

    // Replaces the document with the file's contents, read whole. On failure the document is
    // empty. An empty file loads without error.
    [[nodiscard]] IniResult loadFile(const std::string& path);
    [[nodiscard]] IniResult loadText(std::string_view text);
    void clear();

    // The value, or `fallback` when the section or the key is absent.
    std::string value(std::string_view section, std::string_view key,
                      std::string_view fallback) const;
    // The value through the plain decimal conversion (text that is not a number reads as 0).
    int integer(std::string_view section, std::string_view key, std::string_view fallback) const;
    bool has(std::string_view section, std::string_view key) const;

    // Replaces the value, or adds the key after the section's last key (the section after the
    // last section). Line breaks cannot be stored in a single-line value and become spaces.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void setInteger(std::string_view section, std::string_view key, int value);

    // The document as written: sections and keys in the order they were first added, lines
    // ending with CR LF, no byte-order mark.
    std::string text() const;

    // Writes text() through a temporary file in the same folder, flushed to disk, then renamed
    // over `path`: a failed save leaves the previous file as it was.
    [[nodiscard]] IniResult saveFile(const std::string& path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Leading spaces, an optional sign, then decimal digits up to the first other character; no digits
// reads as 0 and values beyond the int range saturate.
int parseDecimal(std::string_view text);

// Writes `bytes` to `path` through a temporary file beside it (flush, fsync, rename).
[[nodiscard]] IniResult writeFileAtomically(const std::string& path, std::string_view bytes);

// The whole file, refusing files above `limit` bytes. False with a reason on failure.
[[nodiscard]] IniResult readWholeFile(const std::string& path, std::string& out, size_t limit);

} // namespace quorvel
