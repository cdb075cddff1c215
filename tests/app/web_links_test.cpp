/*
 * Checks the two steps that lead to a web address: a setting is either reduced to a plain http or
 * https host or replaced by kDefaultWebsite, and the path of a page is then appended to that site.
 */
#include "app/web_links.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(WebLinks, OnlyAPlainHttpHostIsTakenFromTheSettings)
{
    struct Case {
        const char* setting;
        const char* website;
    };
    const Case cases[] = {
        {"https://quorvel.example", "https://quorvel.example"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"", kDefaultWebsite},
        {"quorvel.example", kDefaultWebsite}, // no scheme
        {"file:///etc/passwd", kDefaultWebsite},
        {"https://", kDefaultWebsite},
        {"https://evil.example/x?y", kDefaultWebsite}, // a path is not a host
        {"https://a b.example", kDefaultWebsite},
        {"https://-option.example", kDefaultWebsite},
        {"javascript:alert(1)", kDefaultWebsite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(websiteFromSetting(c.setting), c.website) << c.setting;
}

TEST(WebLinks, PagesOfTheSite)
{
    const std::string site = "https://quorvel.example";
    EXPECT_EQ(webAddress(site, WebPage::Start), "https://quorvel.example/");
    EXPECT_EQ(webAddress(site, WebPage::CheckUpdates),
              "https://quorvel.example/checkupdates.php?v=1.7");
    EXPECT_EQ(webAddress(site, WebPage::Tutorial),
              "https://quorvel.example/user_manual.php#tutorial");
    EXPECT_EQ(webAddress(site, WebPage::Download),
              "https://quorvel.example/download.php?version=latest");
}

} // namespace
} // namespace quorvel
