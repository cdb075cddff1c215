// The product web site's addresses: its host comes from the settings, the pages are fixed.
#pragma once

#include "config/version.h"

#include <string>

namespace quorvel {

inline constexpr const char* kDefaultWebsite = "https://quorvel.org";

enum class WebPage { Start, CheckUpdates, Tutorial, Download };

// The setting's value when it is a plain http(s) host (with an optional port), else the default:
// a damaged or hostile config.ini cannot turn a link into another kind of address.
std::string websiteFromSetting(const std::string& value);

// The address of a page on the site.
std::string webAddress(const std::string& website, WebPage page);

} // namespace quorvel
