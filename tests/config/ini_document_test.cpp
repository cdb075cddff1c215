/*
 * Checks how an ini document is parsed, changed, turned back into text and saved to disk. Expected
 * text is compared exactly, because a save rewrites a file that users edit by hand: comments,
 * unknown keys and order must survive while line ends and spacing are made uniform. Several tests
 * load the output into a second document to show that what was written reads back the same. The
 * file tests work in temporary folders and also look at what a failed save leaves behind.
 */
#include "../support/temp_folder.h"

#include "config/ini_document.h"

#include <climits>
#include <gtest/gtest.h>

#include <filesystem>

namespace quorvel {
namespace {

using test::TempFolder;

TEST(IniDocument, SaveKeepsUnknownKeysCommentsAndOrderWithCrLf)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("; written by hand\n[config]\ntheme = light.ini\n"
                             "; my own note\nmyKey = 42\n[other]\nx=1\n")
                    .ok);
    // A changed value keeps its place, a new key goes after the section's last key, and a new
    // section goes to the end.
    ini.setValue("config", "theme", "dark.ini");
    ini.setValue("config", "newKey", "v");
    ini.setValue("added", "k", "");
    // A comment at the top is the file's own and stands apart from the first section.
    EXPECT_EQ(ini.text(),
              "; written by hand\r\n\r\n\r\n[config]\r\ntheme = dark.ini\r\n\r\n; my own note\r\n"
              "myKey = 42\r\nnewKey = v\r\n\r\n\r\n[other]\r\nx = 1\r\n\r\n\r\n[added]\r\n"
              "k = \r\n");
}

TEST(IniDocument, CrLfInputLoadsLikeLfAndIsNotDoubled)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("; a\r\n; b\r\n[s]\r\nk = v\r\n").ok);
    EXPECT_EQ(ini.value("s", "k", "none"), "v");
    // Two CRs in a row would mean the loader kept the one from the input and the writer added its
    // own.
    EXPECT_EQ(ini.text().find("\r\r"), std::string::npos);
    EXPECT_EQ(ini.text(), "; a\r\n; b\r\n\r\n\r\n[s]\r\nk = v\r\n");
}

TEST(IniDocument, CommentsAfterTheLastKeyAndBrokenSectionLinesSurvive)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("[config]\ntheme = x\n; about the next start\n# another\n").ok);
    // The new key goes right after the last key, ahead of the trailing comments, which stay at the
    // end of the section.
    ini.setValue("config", "added", "1");
    EXPECT_EQ(ini.text(), "[config]\r\ntheme = x\r\nadded = 1\r\n; about the next start\r\n"
                          "# another\r\n");

    // A section line without "]" must not take the next lines into a section name.
    ASSERT_TRUE(ini.loadText("[keyboardMap\nAZERTY = 0,25\n[s]\nk = v\n").ok);
    EXPECT_EQ(ini.value("s", "k", ""), "v");
    IniDocument back;
    ASSERT_TRUE(back.loadText(ini.text()).ok);
    EXPECT_EQ(back.text(), ini.text());
    // The broken line is kept as a comment by putting ";" before it, so the second load sees an
    // ordinary comment and the text no longer changes.
    EXPECT_NE(ini.text().find(";[keyboardMap\r\n"), std::string::npos) << ini.text();
}

TEST(IniDocument, ASavedDocumentLoadsAndSavesToTheSameBytes)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("; top\n[a]\n; about k\nk = 1\n[b]\nz = 2\n").ok);
    // The first text() already normalises spacing and line ends, so stability is measured from
    // this output and not from the input.
    const std::string once = ini.text();
    IniDocument again;
    ASSERT_TRUE(again.loadText(once).ok);
    EXPECT_EQ(again.text(), once);
}

TEST(IniDocument, ReadsDefaultsForAbsentKeysAndKeepsTheLastOfRepeatedKeys)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("[s]\nk = first\nk = second\nempty =\n").ok);
    EXPECT_EQ(ini.value("s", "k", "d"), "second");
    // A key that is present but empty gives its empty value; the default is for absent keys.
    EXPECT_EQ(ini.value("s", "empty", "d"), "");
    EXPECT_EQ(ini.value("s", "missing", "d"), "d");
    EXPECT_EQ(ini.value("nosection", "k", "d"), "d");
    // The default is passed as text and converted like a stored value. Below, "second" converts to
    // 0 and not to the default 5, because the key exists.
    EXPECT_EQ(ini.integer("s", "missing", "-1"), -1);
    EXPECT_EQ(ini.integer("s", "k", "5"), 0); // text that is not a number
}

TEST(IniDocument, ParseDecimalReadsLeadingDigitsOnly)
{
    struct Case {
        const char* text;
        int value;
    };
    // Leading spaces and one sign are accepted, then reading stops at the first character that is
    // not a digit, so "1.9" gives 1. Values out of range stop at the int limits instead of
    // wrapping.
    const Case cases[] = {
        {"128", 128},
        {"  -7", -7},
        {"+3", 3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"1.9", 1},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
    };
    // The quotes in the message make empty text and leading spaces visible.
    for (const Case& c : cases)
        EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(IniDocument, LineBreaksInAValueCannotStartANewKey)
{
    IniDocument ini;
    ini.setValue("recentSongs", "0", "/songs/a\n[config]\r\nfirstStart = 1");
    IniDocument back;
    ASSERT_TRUE(back.loadText(ini.text()).ok);
    EXPECT_FALSE(back.has("config", "firstStart"));
    // A CR and an LF each become one space, hence two spaces where the value had CR LF.
    EXPECT_EQ(back.value("recentSongs", "0", ""), "/songs/a [config]  firstStart = 1");
}

TEST(IniDocument, FileRoundTripAndMissingFile)
{
    TempFolder tmp;
    IniDocument ini;
    const IniResult missing = ini.loadFile(tmp.folder() + "absent.ini");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.reason.empty());

    tmp.write("empty.ini", "");
    // An empty file is a valid document, unlike an absent one.
    EXPECT_TRUE(ini.loadFile(tmp.folder() + "empty.ini").ok);

    ini.setValue("a", "b", "c");
    ASSERT_TRUE(ini.saveFile(tmp.folder() + "out.ini").ok);
    EXPECT_EQ(tmp.read("out.ini"), "[a]\r\nb = c\r\n");
    IniDocument back;
    ASSERT_TRUE(back.loadFile(tmp.folder() + "out.ini").ok);
    EXPECT_EQ(back.value("a", "b", ""), "c");
}

TEST(IniDocument, FailedSaveLeavesThePreviousFileAndNoTemporaryFile)
{
    TempFolder tmp;
    // A folder where the file should go: the final rename fails after the data was written.
    std::filesystem::create_directories(tmp.folder() + "config.ini/kept");
    IniDocument ini;
    ini.setValue("a", "b", "c");
    const IniResult r = ini.saveFile(tmp.folder() + "config.ini");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(tmp.folder() + "config.ini/kept"));
    // A temporary file left beside the target would be counted here; config.ini itself is a folder
    // and adds nothing.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.folder()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0);

    // Saving does not create a missing parent folder.
    const IniResult noFolder = ini.saveFile(tmp.folder() + "missing/config.ini");
    EXPECT_FALSE(noFolder.ok);
}

TEST(IniDocument, ReplacingAnExistingFileKeepsNoOldBytes)
{
    TempFolder tmp;
    // The old file is far longer than the 12 bytes that replace it, so writing over it without
    // truncation would leave x's at the end.
    tmp.write("c.ini", std::string(4096, 'x'));
    IniDocument ini;
    ini.setValue("s", "k", "1");
    ASSERT_TRUE(ini.saveFile(tmp.folder() + "c.ini").ok);
    EXPECT_EQ(tmp.read("c.ini"), "[s]\r\nk = 1\r\n");
}

} // namespace
} // namespace quorvel
