// Loading library files into an engine for the resource tests.
#pragma once

#include "resource_paths.h"

#include "engine/fm_engine.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/load_result.h"

#include <memory>
#include <optional>

namespace quorvel::test {

// The record stored in instruments/<path>.qrvi, read by the program's own loader.
inline std::optional<Instrument> loadLibraryInstrument(const std::string& path)
{
    static std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine)
        return std::nullopt;
    const auto bytes = readWholeFile(repoPath("instruments/" + path + ".qrvi").string());
    if (!bytes || loadInstrument(*engine, *bytes, 0) != kLoadOk)
        return std::nullopt;
    return engine->instruments[0];
}

} // namespace quorvel::test
