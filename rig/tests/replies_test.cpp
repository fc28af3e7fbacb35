// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::rigctl {
namespace {

// Checks how a server's bytes become replies: LineReader cuts them into lines of bounded length,
// ParseReply sorts a line by its code, Meaning words the code, and Printable makes a line fit for
// the log.
TEST(Replies, RepliesAreReadStrictly) {
    // Anything but RPRT, a space and a whole number that fits is garbage, including a trailing
    // letter and an overflowing number. The last row gives its length, 6, because the string would
    // otherwise end at the zero byte.
    const std::vector<std::pair<std::string, Reply>> cases = {
        {"RPRT 0", {Reply::Kind::Ok, 0}},
        {"RPRT -11", {Reply::Kind::Refused, -11}},
        {"RPRT 1", {Reply::Kind::Refused, 1}},
        {"RPRT -4", {Reply::Kind::Refused, -4}},
        {"RPRT -1", {Reply::Kind::Failed, -1}},
        {"RPRT -9", {Reply::Kind::Failed, -9}},
        {"RPRT -17", {Reply::Kind::Failed, -17}},
        {"RPRT -99", {Reply::Kind::Failed, -99}},
        // The radio behind the server did not answer it, answered garbled, or is off.
        {"RPRT -5", {Reply::Kind::Silent, -5}},
        {"RPRT -6", {Reply::Kind::Silent, -6}},
        {"RPRT -8", {Reply::Kind::Silent, -8}},
        {"RPRT -13", {Reply::Kind::Silent, -13}},
        {"RPRT -14", {Reply::Kind::Silent, -14}},
        {"RPRT -20", {Reply::Kind::Silent, -20}},
        {"RPRT", {Reply::Kind::Garbage}},
        {"RPRT ", {Reply::Kind::Garbage}},
        {"RPRT 0x", {Reply::Kind::Garbage}},
        {"RPRT 99999999999999999999", {Reply::Kind::Garbage}},
        {"rprt 0", {Reply::Kind::Garbage}},
        {"", {Reply::Kind::Garbage}},
        {"7200000", {Reply::Kind::Garbage}},
        {std::string("RPRT \0", 6), {Reply::Kind::Garbage}},
    };
    for (const auto& [line, expected] : cases) {
        const Reply reply = ParseReply(line);
        EXPECT_EQ(reply.kind, expected.kind) << line;
        EXPECT_EQ(reply.code, expected.code) << line;
    }
}

TEST(Replies, EachCodeHasItsMeaning) {
    EXPECT_EQ(Meaning(-5), "timed out");
    EXPECT_EQ(Meaning(-11), "not available on this rig");
    EXPECT_EQ(Meaning(1), "not supported by this server");
    EXPECT_EQ(Meaning(0), "");
    EXPECT_EQ(Meaning(-99), "") << "a code Hamlib does not have";
}

TEST(Replies, LinesAreCutFromAnyChunksWithinTheBound) {
    // Eight characters are just enough for "RPRT -11", so the bound is met exactly by a good line.
    LineReader reader(8);
    EXPECT_TRUE(reader.Feed("RP").empty());
    // Completes the "RP" held from the call before and drops the carriage return. The unfinished
    // "half" stays in the reader and begins the cut line below: four letters of it and four of x
    // fill the bound.
    auto lines = reader.Feed("RT 0\r\nRPRT -11\nhalf");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "RPRT 0");
    EXPECT_EQ(lines[1].text, "RPRT -11");
    EXPECT_FALSE(lines[0].cut || lines[1].cut);

    // Past the bound without a newline: handed out at once, cut, and the rest of the bytes
    // dropped, however much more comes.
    lines = reader.Feed(std::string(1 << 20, 'x') + "\nRPRT 0\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "halfxxxx");
    EXPECT_TRUE(lines[0].cut);
    reader.Clear();
    // The Clear before this also ends the dropping that follows a cut line. Nine characters pass
    // the bound, so the second line is handed out without waiting for its newline.
    lines = reader.Feed("12345678\n123456789");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "12345678");
    EXPECT_FALSE(lines[0].cut) << "a line of exactly the bound is whole";
    EXPECT_TRUE(lines[1].cut);

    reader.Feed("RPRT");
    reader.Clear();
    lines = reader.Feed(" 0\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, " 0") << "a new connection drops the old half line";
}

TEST(Replies, AServersLineIsLoggedInPrintableAsciiOnly) {
    EXPECT_EQ(Printable("RPRT -11"), "RPRT -11");
    // The backslash is escaped too, so an escape in the log cannot be confused with the same
    // characters sent by the server.
    EXPECT_EQ(Printable(std::string("\xff\0 a\x1b[2J\\", 9)), "\\xff\\x00 a\\x1b[2J\\x5c");
}

}  // namespace
}  // namespace vorlane::rigctl
