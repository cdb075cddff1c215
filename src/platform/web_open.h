// Opens a web address with the desktop's handler for it (xdg-open), started directly with an
// argument vector: the address is never seen by a shell.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Only http and https addresses without spaces or control characters are handed on (nor one that
// a handler could take for an option). `program` is looked up in PATH; tests give their own.
// Returns true when the handler was started; it runs on its own and is reaped in the background.
bool openWebAddress(const std::string& address, const char* program = "xdg-open");

bool isAcceptableWebAddress(std::string_view address);

} // namespace quorvel
