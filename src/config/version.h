// The program's version, the one every place shows or stores: --version, the About popup, the
// update check and the lastRunVersion key of config.ini.
#pragma once

namespace quorvel {

inline constexpr const char* kProgramVersion = "1.7";
inline constexpr const char* kProgramReleaseDate = "2018-05-11";

} // namespace quorvel
