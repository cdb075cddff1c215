/*
 * Checks that the line filter drops one known library message and passes the others on whole.
 */
#include "app/library_messages.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel {
namespace {

TEST(LibraryMessages, OnlyTheVerticalSyncLineIsDropped)
{
    std::ostringstream out;
    {
        LineFilterBuffer filter(out);
        std::ostream library(&filter);
        library << "Setting vertical sync not supported" << std::endl;
        library << "Failed to load font \"x.ttf\" (failed to create the font face)\n";
        library << "Warning: a line"
                << " in two parts" << std::endl;
        // With no newline here, the text is completed when the filter goes out of scope, so out is
        // read after the block.
        library << "an unfinished line";
    }
    EXPECT_EQ(out.str(), "Failed to load font \"x.ttf\" (failed to create the font face)\n"
                         "Warning: a line in two parts\n"
                         "an unfinished line\n");
}

} // namespace
} // namespace quorvel
