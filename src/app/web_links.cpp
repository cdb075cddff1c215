/*
 * Checks the configured site address and builds page links by appending fixed paths to it.
 */
#include "app/web_links.h"

#include <cctype>

namespace quorvel {

std::string websiteFromSetting(const std::string& value)
{
    std::string host = value;
    // webAddress adds its own slash. A value that is only a scheme loses its slashes here, fails
    // the prefix tests and gives the default.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    const bool https = host.rfind("https://", 0) == 0;
    const bool http = host.rfind("http://", 0) == 0;
    if (!https && !http)
        return kDefaultWebsite;
    const std::string rest = host.substr(https ? 8 : 7);
    if (rest.empty() || rest.front() == '.' || rest.front() == '-')
        return kDefaultWebsite;
    // Refusing '/', '@' and '?' keeps paths, user names and queries out; unsigned char keeps
    // isalnum defined for bytes above 127.
    for (unsigned char c : rest)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':'))
            return kDefaultWebsite;
    return host;
}

std::string webAddress(const std::string& website, WebPage page)
{
    switch (page) {
    case WebPage::Start:
        return website + "/";
    case WebPage::CheckUpdates:
        return website + "/checkupdates.php?v=" + kProgramVersion;
    case WebPage::Tutorial:
        return website + "/user_manual.php#tutorial";
    case WebPage::Download:
        return website + "/download.php?version=latest";
    }
    return website + "/";
}

} // namespace quorvel
