// DX7 voice files (.syx) for `quorvel info` and `quorvel convert`.
#pragma once

#include "cli/cli_context.h"

#include <string>

namespace quorvel {

// The file is taken for DX7 voice data: named .syx, or beginning like a DX7 voice dump.
bool isDx7Input(const std::string& path);

// `info`: the voices' numbers, names and algorithms, with what the routing cannot hold.
void runDx7Info(CliContext& context, const std::string& path, bool json);

// `convert`: one instrument file per voice in `folder` (made when missing), named from the voice
// names; prints each file written.
void runDx7Convert(CliContext& context, const std::string& input, const std::string& folder);

} // namespace quorvel
