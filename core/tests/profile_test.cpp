// SPDX-License-Identifier: GPL-3.0-or-later
// The profile engine: reading values the way the platform's profile functions read them, and
// writing one key while every other byte of the file stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/profile.h"
#include "core/profile_replacement.h"
#include "core/profile_text.h"
#include "tests/support/support.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#endif

namespace vorlane::test {
namespace {

namespace fs = std::filesystem;
using profile_text::Find;
using profile_text::ParseInt;
using profile_text::Set;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------------
// Reading

struct FindCase {
    const char* what;
    std::string_view text;
    std::string_view section;
    std::string_view key;
    std::optional<std::string_view> value;  // none: the caller's default applies
};

constexpr std::nullopt_t kDefault = std::nullopt;

const FindCase kFindCases[] = {
    // Names compare without regard to letter case.
    {"section and key in other case", "[Radio]\nCallSign=K1ABC\n", "radio", "callsign", "K1ABC"},
    {"file in capitals", "[RADIO]\nCALLSIGN=K1ABC\n", "Radio", "CallSign", "K1ABC"},
    {"a name is not a prefix", "[User]\nCallSign2=K1ABC\n", "User", "CallSign", kDefault},
    {"a section is not a prefix", "[Users]\nCallSign=K1ABC\n", "User", "CallSign", kDefault},
    // Blanks around names and values are trimmed, blanks inside a value kept.
    {"blanks everywhere", "  [ User ]  \n \t CallSign \t=\t K1 ABC \t\n", "User", "CallSign",
     "K1 ABC"},
    {"blanks in a key name stay", "[User]\nCall Sign=K1\n", "User", "CallSign", kDefault},
    // One matching pair of quotes is removed.
    {"double quotes keep inner blanks", "[s]\nk=\"  v  \"\n", "s", "k", "  v  "},
    {"single quotes", "[s]\nk='v'\n", "s", "k", "v"},
    {"quotes after trimming", "[s]\nk =  \" v \"  \n", "s", "k", " v "},
    {"only one pair", "[s]\nk=''v''\n", "s", "k", "'v'"},
    {"empty quotes", "[s]\nk=\"\"\n", "s", "k", ""},
    {"opening quote alone", "[s]\nk=\"v\n", "s", "k", "\"v"},
    {"quotes that differ", "[s]\nk=\"v'\n", "s", "k", "\"v'"},
    {"one quote is no pair", "[s]\nk=\"\n", "s", "k", "\""},
    {"quotes inside", "[s]\nk=a\"b\"\n", "s", "k", "a\"b\""},
    // ';' and '#' start no comment.
    {"; starts a key name", "[s]\n;k=1\n", "s", "k", kDefault},
    {"; key stands by its name", "[s]\n;k=1\n", "s", ";k", "1"},
    {"# key stands by its name", "[s]\n#k=1\nk=2\n", "s", "k", "2"},
    {"; inside a value", "[s]\nk=v ; note\n", "s", "k", "v ; note"},
    {"# inside a value", "[s]\nk=v # note\n", "s", "k", "v # note"},
    {"; before a section", ";[s]\nk=1\n", "s", "k", kDefault},
    // A line without '=' is a key without a value.
    {"key without =", "[s]\nk\n", "s", "k", kDefault},
    {"key without = comes first", "[s]\nk\nk=5\n", "s", "k", kDefault},
    // The value runs from the first '='.
    {"k=a=b", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"k==", "[s]\nk==\n", "s", "k", "="},
    // Duplicates: the first key wins; only the first section of a name is searched.
    {"duplicate key", "[s]\nk=1\nk=2\n", "s", "k", "1"},
    {"duplicate key in other case", "[s]\nK=1\nk=2\n", "s", "k", "1"},
    {"duplicate section, key in both", "[s]\nk=1\n[S]\nk=2\n", "s", "k", "1"},
    {"duplicate section, key in the second", "[s]\nk=1\n[t]\n[s]\nj=3\n", "s", "j", kDefault},
    {"first section empty", "[s]\n[t]\nk=1\n[s]\nk=2\n", "s", "k", kDefault},
    // The section's name runs to the last ']' of its line.
    {"text after ]", "[s] anything\nk=1\n", "s", "k", "1"},
    {"last ] ends the name", "[a]b]\nk=1\n", "a]b", "k", "1"},
    {"last ] ends the name, not the first", "[a]b]\nk=1\n", "a", "k", kDefault},
    {"[ without ] is a key", "[s\nk=1\n", "s", "k", kDefault},
    {"key of another section", "[a]\nk=1\n[b]\nj=2\n", "b", "k", kDefault},
    {"key before every section", "k=1\n[s]\nj=2\n", "s", "k", kDefault},
    // Every line end reads alike; blank lines are ignored.
    {"CRLF", "[s]\r\nj=0\r\nk=1\r\n", "s", "k", "1"},
    {"lone CR", "[s]\rj=0\rk=1\r", "s", "k", "1"},
    {"LF", "[s]\nj=0\nk=1\n", "s", "k", "1"},
    {"no final line end", "[s]\nk=1", "s", "k", "1"},
    {"mixed line ends and blank lines", "[s]\r\n\r\n\n\r\t\nk=1\r", "s", "k", "1"},
    {"CR is no part of the value", "[s]\r\nk=v\r\n", "s", "k", "v"},
    // A byte-order mark before the first line is skipped, and only there.
    {"byte-order mark", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "1"},
    {"byte-order mark with CRLF", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "1"},
    {"byte-order mark on a later line", "[t]\n\xEF\xBB\xBF[s]\nk=1\n", "s", "k", kDefault},
    // Present but empty is an empty text; anything missing gives the default.
    {"k=", "[s]\nk=\n", "s", "k", ""},
    {"k= and blanks", "[s]\nk= \t \n", "s", "k", ""},
    {"missing key", "[s]\nj=1\n", "s", "k", kDefault},
    {"missing section", "[t]\nk=1\n", "s", "k", kDefault},
    {"empty text", "", "s", "k", kDefault},
    {"byte-order mark alone", "\xEF\xBB\xBF", "s", "k", kDefault},
};

TEST(ProfileFind, ReadsAsThePlatformDoes) {
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> found = Find(c.text, c.section, c.key);
        if (c.value) {
            EXPECT_EQ(found, std::string(*c.value));
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

struct IntCase {
    std::string_view value;
    std::int32_t expected;
};

const IntCase kIntCases[] = {
    {"42", 42},
    {"   42", 42},
    {"\t42", 42},
    {"+42", 42},
    {"-42", -42},
    {"0", 0},
    {"-0", 0},
    {"007", 7},
    {"12abc", 12},
    {"1 2", 1},
    {"1e3", 1},
    {"1065.7", 1065},
    {"-300.5", -300},
    {"abc", 0},
    {"- 42", 0},
    {"+-1", 0},
    {"-", 0},
    {"+", 0},
    // The platform's prefixes: 0x, 0o, 0b in small letters, after the sign.
    {"0x1F", 31},
    {"0x1f", 31},
    {"0o17", 15},
    {"0b101", 5},
    {"-0x10", -16},
    {"+0x10", 16},
    {"  0x10", 16},
    {"0x1F ", 31},
    {"0X1F", 0},
    {"0O17", 0},
    {"0B101", 0},
    {"0x", 0},
    {"0xg", 0},
    {"0b", 0},
    {"0x-1", 0},
    {"- 0x1", 0},
    {"00x1F", 0},
    {"08", 8},
    {"0o8", 0},
    {"0o19", 1},
    {"0b102", 2},
    {"0x7FFFFFFF", kMax},
    {"-0x80000000", kMin},
    {"0x80000000", kMax},  // the platform: its low 32 bits, -2147483648
    {"0xFFFFFFFF", kMax},  // the platform: -1
    {"-0x80000001", kMin},
    {"0b11111111111111111111111111111111111", kMax},
    {"0o77777777777777", kMax},
    // Controls count as blanks in front of the number, as the platform has them.
    {"\x01"
     "5",
     5},
    {"2147483647", kMax},
    {"-2147483648", kMin},
    // Beyond 32 bits: the nearest limit, never the wrapped low bits.
    {"2147483648", kMax},
    {"-2147483649", kMin},
    {"4294967297", kMax},
    {"99999999999", kMax},
    {"-99999999999", kMin},
    {"1000000000000000000000000000000000000000", kMax},
    {"-1000000000000000000000000000000000000000", kMin},
    {"0000000000000000000000000000000000000042", 42},
};

TEST(ProfileParseInt, ReadsTheDigitsTheValueBeginsWith) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(std::string(c.value));
        EXPECT_EQ(ParseInt(c.value), c.expected);
    }
}

// Whole UTF-8 characters, a byte that begins none counting as one character.
TEST(ProfileFirstCharacters, CutsBetweenCharacters) {
    const struct {
        std::string_view text;
        std::size_t count;
        std::string_view expected;
    } cases[] = {
        {"ABCDEFGHIJ", 9, "ABCDEFGHI"},
        {"\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85", 9,
         "\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85"},  // six of Å, whole
        {"\xC3\x85\xC3\x85\xC3\x85", 2, "\xC3\x85\xC3\x85"},
        {"a\xE2\x82\xAC"
         "b",
         2, "a\xE2\x82\xAC"},  // the euro sign, 3 bytes
        {"\xF0\x9F\x93\xBB"
         "abc",
         1, "\xF0\x9F\x93\xBB"},      // a radio, 4 bytes
        {"\xE2\x82", 1, "\xE2\x82"},  // cut short at the end
        {"\xE2\x82"
         "ab",
         2,
         "\xE2\x82"
         "a"},                                // cut short by an ASCII letter
        {"\x85\x85\x85", 2, "\x85\x85"},      // stray continuation bytes
        {"\xC3\x85\x85\x85", 1, "\xC3\x85"},  // no more than the lead announces
        {"\xFF\xFE", 1, "\xFF"},
        {"", 9, ""},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(profile_text::FirstCharacters(c.text, c.count), c.expected);
    }
}

TEST(ProfileParseInt, ReadsBackEveryWrittenInteger) {
    for (std::int32_t n : {kMin, kMin + 1, -2147483, -1, 0, 1, 1065, 2430, 2147483, kMax}) {
        EXPECT_EQ(ParseInt(std::to_string(n)), n);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading through a file

// Every name in `folder`, to see that a write leaves nothing beside the file.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class FileProfileTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir.File("Vorlane.ini").string(); }
    void WriteFile(std::string_view text) const { dir.Write("Vorlane.ini", text); }
    std::optional<std::string> ReadFile() const { return dir.Read("Vorlane.ini"); }
    std::vector<std::string> Names() const { return NamesIn(dir.Path()); }

    TempDir dir;
    FileProfile profile{Path()};
};

TEST_F(FileProfileTest, StringsAsFound) {
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.text);
        const std::string expected(c.value.value_or("dflt"));
        EXPECT_EQ(profile.GetString(c.section, c.key, "dflt", 100), expected);
    }
}

TEST_F(FileProfileTest, StringsCutToTheBuffer) {
    struct Case {
        std::string_view text;
        std::string_view fallback;
        std::string_view expected;
    };
    const Case cases[] = {
        {"[User]\nCallSign=ABCDEFGHIJKL\n", "QZ9X", "ABCDEFGHI"},
        {"[User]\nCallSign=ABCDEFGHIJ\n", "QZ9X", "ABCDEFGHI"},
        {"[User]\nCallSign=ABCDEFGHI\n", "QZ9X", "ABCDEFGHI"},
        {"[User]\nCallSign=ABCDEFGH\n", "QZ9X", "ABCDEFGH"},
        {"[User]\nCallSign=\"ABCDEFGHIJKL\"\n", "QZ9X", "ABCDEFGHI"},  // unquoted, then cut
        {"[User]\nCallSign=\"  ABCDEFGHIJ\"\n", "QZ9X", "  ABCDEFG"},
        {"[User]\n", "0123456789AB", "012345678"},  // the default is cut too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        WriteFile(c.text);
        EXPECT_EQ(profile.GetString("User", "CallSign", c.fallback, 10), c.expected);
    }
}

TEST_F(FileProfileTest, StringsCutToWholeCharacters) {
    const std::string nine_a_ring =
        "\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85"
        "\xC3\x85\xC3\x85\xC3\x85";
    WriteFile("[User]\nCallSign=" + nine_a_ring + "\xC3\x85\nEuro=\xE2\x82\xAC\xE2\x82\xAC\n");
    EXPECT_EQ(profile.GetString("User", "CallSign", "QZ9X", 10), nine_a_ring);
    EXPECT_EQ(profile.GetString("User", "Euro", "QZ9X", 2), "\xE2\x82\xAC");
}

TEST_F(FileProfileTest, IntegersAsFound) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(std::string(c.value));
        WriteFile("[s]\nk=" + std::string(c.value) + "\n");
        EXPECT_EQ(profile.GetInt("s", "k", 77), c.expected);
    }
}

TEST_F(FileProfileTest, IntegersFallBackWhenNothingIsThere) {
    struct Case {
        std::string_view text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"[s]\nk=\"42\"\n", 42},
        {"[s]\nk=  \"  42\"\n", 42},
        // Present and not a number: 0, not the default.
        {"[s]\nk=abc\n", 0},
        {"[s]\nk=\n", 77},
        {"[s]\nk=\"\"\n", 77},
        {"[s]\nk\n", 77},
        {"[s]\nj=1\n", 77},
        {"[t]\nk=1\n", 77},
        {"", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        WriteFile(c.text);
        EXPECT_EQ(profile.GetInt("s", "k", 77), c.expected);
    }
}

TEST_F(FileProfileTest, MissingFileGivesTheDefaults) {
    EXPECT_EQ(profile.GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(profile.GetInt("LastData", "FormLeft", 1065), 1065);
    EXPECT_EQ(profile.Path(), Path());
    EXPECT_FALSE(ReadFile().has_value()) << "reading creates nothing";
}

TEST_F(FileProfileTest, EveryReadGoesToTheFile) {
    WriteFile("[s]\nk=1\n");
    EXPECT_EQ(profile.GetInt("s", "k", 0), 1);
    WriteFile("[s]\nk=2\n");
    EXPECT_EQ(profile.GetInt("s", "k", 0), 2);
    fs::remove(Path());
    EXPECT_EQ(profile.GetInt("s", "k", 0), 0);
}

TEST_F(FileProfileTest, ReadsTogetherComeFromOneReadingOfTheFile) {
    // "k" is read in the pass over the file, "j" from the copy when asked for.
    const ProfileKey k[] = {{"S", "K"}};
    WriteFile("[s]\nk=1\nj=1\n");
    profile.ReadTogether(k, [&] {
        EXPECT_EQ(profile.GetInt("s", "k", 0), 1);
        WriteFile("[s]\nk=2\nj=2\n");  // replaced between the reads
        EXPECT_EQ(profile.GetInt("s", "j", 0), 1);
        EXPECT_EQ(profile.GetString("s", "k", "", 10), "1");
    });
    EXPECT_EQ(profile.GetInt("s", "j", 0), 2) << "afterwards each read goes to the file again";

    // No file, read once, stays no file inside, even when one comes.
    fs::remove(Path());
    profile.ReadTogether(k, [&] {
        WriteFile("[s]\nk=3\nj=3\n");
        EXPECT_EQ(profile.GetInt("s", "k", 0), 0);
        EXPECT_EQ(profile.GetInt("s", "j", 0), 0);
    });
    // The copy is let go of however the reads end.
    EXPECT_THROW(profile.ReadTogether(k, [] { throw std::runtime_error("Overflow"); }),
                 std::runtime_error);
    EXPECT_EQ(profile.GetInt("s", "k", 0), 3);
}

TEST(ProfileFindAll, FindsEachKeyAsFindDoes) {
    std::vector<ProfileKey> keys;
    for (const FindCase& c : kFindCases) keys.push_back({c.section, c.key});
    keys.push_back({"nowhere", "k"});
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::optional<std::string>> values = profile_text::FindAll(c.text, keys);
        ASSERT_EQ(values.size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(values[i], profile_text::Find(c.text, keys[i].section, keys[i].key))
                << keys[i].section << "/" << keys[i].key;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

struct SetCase {
    const char* what;
    std::string_view before;
    std::string_view key;
    std::string_view after;
};

// Each writes "1500" to the key of section "LastData".
const SetCase kSetCases[] = {
    // An existing key: only its line changes, and the line end after it stays.
    {"rewrites the value", "[LastData]\nFormLeft=1065\nFormTop=2430\n", "FormLeft",
     "[LastData]\nFormLeft=1500\nFormTop=2430\n"},
    {"second key", "[LastData]\nFormLeft=1065\nFormTop=2430\n", "FormTop",
     "[LastData]\nFormLeft=1065\nFormTop=1500\n"},
    {"keeps the spelling, drops the blanks", "[ lastdata ]\n  FORMLEFT  =  1065  \n", "FormLeft",
     "[ lastdata ]\nFORMLEFT=1500\n"},
    {"quoted value", "[LastData]\nFormLeft=\"1065\"\n", "FormLeft", "[LastData]\nFormLeft=1500\n"},
    {"CRLF", "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n", "FormLeft",
     "[LastData]\r\nFormLeft=1500\r\nFormTop=2430\r\n"},
    {"lone CR", "[LastData]\rFormLeft=1065\rFormTop=2430\r", "FormLeft",
     "[LastData]\rFormLeft=1500\rFormTop=2430\r"},
    {"no final line end", "[LastData]\nFormLeft=1065", "FormLeft", "[LastData]\nFormLeft=1500"},
    {"key without =", "[LastData]\nFormLeft\nFormTop=1\n", "FormLeft",
     "[LastData]\nFormLeft=1500\nFormTop=1\n"},
    {"empty value", "[LastData]\nFormLeft=\n", "FormLeft", "[LastData]\nFormLeft=1500\n"},
    {"first of two equal keys", "[LastData]\nFormLeft=1\nformleft=2\n", "FormLeft",
     "[LastData]\nFormLeft=1500\nformleft=2\n"},
    {"byte-order mark stays", "\xEF\xBB\xBF[LastData]\r\nFormLeft=1\r\n", "FormLeft",
     "\xEF\xBB\xBF[LastData]\r\nFormLeft=1500\r\n"},
    {"everything else stays",
     "; my panel\r\n\r\n[User]\r\nCallSign = \"K1 ABC\" ; me\r\nFreqSpan=200\r\n\r\n"
     "[LastData]\r\n# where it was\r\n\tFormLeft = 1065 ; left\r\nFormTop=2430\r\n\r\n"
     "[Other]\r\nFormLeft=7\r\n",
     "FormLeft",
     "; my panel\r\n\r\n[User]\r\nCallSign = \"K1 ABC\" ; me\r\nFreqSpan=200\r\n\r\n"
     "[LastData]\r\n# where it was\r\nFormLeft=1500\r\nFormTop=2430\r\n\r\n"
     "[Other]\r\nFormLeft=7\r\n"},
    // A new key goes after the last line of the first section of the name.
    {"new key after the last line", "[LastData]\nFormLeft=1\n\n\n[User]\nCallSign=X\n", "FormTop",
     "[LastData]\nFormLeft=1\nFormTop=1500\n\n\n[User]\nCallSign=X\n"},
    {"new key into an empty section", "[LastData]\n[User]\n", "FormTop",
     "[LastData]\nFormTop=1500\n[User]\n"},
    {"new key, CRLF", "[LastData]\r\nFormLeft=1\r\n", "FormTop",
     "[LastData]\r\nFormLeft=1\r\nFormTop=1500\r\n"},
    {"new key, lone CR", "[LastData]\rFormLeft=1\r[User]\r", "FormTop",
     "[LastData]\rFormLeft=1\rFormTop=1500\r[User]\r"},
    {"new key at the end without a line end", "[LastData]\r\nFormLeft=1", "FormTop",
     "[LastData]\r\nFormLeft=1\r\nFormTop=1500"},
    {"new key after a header without a line end", "[LastData]", "FormTop",
     "[LastData]\nFormTop=1500"},
    {"new key into the first of two equal sections",
     "[LastData]\nFormTop=1\n[LastData]\nFormLeft=2\n", "FormLeft",
     "[LastData]\nFormTop=1\nFormLeft=1500\n[LastData]\nFormLeft=2\n"},
    {"new key goes under its section's spelling", "[LASTDATA]\nx=1\n", "FormLeft",
     "[LASTDATA]\nx=1\nFormLeft=1500\n"},
    {"; key is not the key", "[LastData]\n;FormLeft=1\n", "FormLeft",
     "[LastData]\n;FormLeft=1\nFormLeft=1500\n"},
    // A line takes the line end of the line it follows, so that it never joins the next one.
    {"new key in a file of mixed line ends", "[LastData]\rFormLeft=1\n\n[User]\r", "FormTop",
     "[LastData]\rFormLeft=1\nFormTop=1500\n\n[User]\r"},
    // A new section goes at the end, after a line end where the file lacked one.
    {"new section", "[User]\nCallSign=X\n", "FormLeft",
     "[User]\nCallSign=X\n[LastData]\nFormLeft=1500\n"},
    {"new section after a blank line", "[User]\nCallSign=X\n\n", "FormLeft",
     "[User]\nCallSign=X\n\n[LastData]\nFormLeft=1500\n"},
    {"new section, no final line end", "[User]\nCallSign=X", "FormLeft",
     "[User]\nCallSign=X\n[LastData]\nFormLeft=1500\n"},
    {"new section, CRLF, no final line end", "[User]\r\nCallSign=X", "FormLeft",
     "[User]\r\nCallSign=X\r\n[LastData]\r\nFormLeft=1500\r\n"},
    {"new section, lone CR", "[User]\rCallSign=X\r", "FormLeft",
     "[User]\rCallSign=X\r[LastData]\rFormLeft=1500\r"},
    {"new section when the name is only in a comment", "; [LastData]\n", "FormLeft",
     "; [LastData]\n[LastData]\nFormLeft=1500\n"},
    {"empty text", "", "FormLeft", "[LastData]\nFormLeft=1500\n"},
    // The value the key holds already: nothing changes.
    {"same value", "[LastData]\nFormLeft=1500", "FormLeft", "[LastData]\nFormLeft=1500"},
    {"same value in blanks and quotes", "[LastData]\r\n FormLeft = \"1500\" \r\n", "FormLeft",
     "[LastData]\r\n FormLeft = \"1500\" \r\n"},
};

TEST(ProfileSet, ChangesOnlyTheKeysLine) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.what);
        const std::string after = Set(c.before, "LastData", c.key, "1500");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(Find(after, "LastData", c.key), "1500");
        EXPECT_EQ(Set(after, "LastData", c.key, "1500"), after) << "a second write changes nothing";
    }
}

TEST(ProfileSet, ReadsBackWhatItWrites) {
    const std::string_view values[] = {"0", "-300", "1065.5", "a=b", "v ; note", "K1 ABC"};
    for (std::string_view value : values) {
        SCOPED_TRACE(std::string(value));
        std::string text = Set("", "LastData", "FormLeft", value);
        text = Set(text, "User", "CallSign", value);
        text = Set(text, "LastData", "FormTop", value);
        EXPECT_EQ(Find(text, "LastData", "FormLeft"), value);
        EXPECT_EQ(Find(text, "LastData", "FormTop"), value);
        EXPECT_EQ(Find(text, "User", "CallSign"), value);
    }
}

// Writing through a file

TEST_F(FileProfileTest, CreatesAMissingFileWithTheSectionAndItsKeys) {
    profile.WriteString("LastData", "FormLeft", "1065");
    profile.WriteString("LastData", "FormTop", "2430");
    EXPECT_EQ(ReadFile(), "[LastData]\nFormLeft=1065\nFormTop=2430\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

TEST_F(FileProfileTest, WritesOnlyTheKeysLine) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.before);
        profile.WriteString("LastData", c.key, "1500");
        EXPECT_EQ(ReadFile(), std::string(c.after));
        EXPECT_EQ(profile.GetString("LastData", c.key, "", 10), "1500");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"}) << "no file left beside it";
}

TEST_F(FileProfileTest, AValueAlreadyThereLeavesTheFileAlone) {
    const std::string text = "[LastData]\r\nFormLeft = 1500\r\nFormTop=900";
    WriteFile(text);
    // An old time: a file written again, or renamed over, would carry the time of the write.
    const fs::file_time_type old_time = fs::last_write_time(Path()) - std::chrono::hours(24);
    fs::last_write_time(Path(), old_time);

    profile.WriteString("LastData", "FormLeft", "1500");
    profile.WriteString("lastdata", "formtop", "900");

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(fs::last_write_time(Path()), old_time);
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

TEST_F(FileProfileTest, KeepsTheFilesPermissions) {
    WriteFile("[LastData]\nFormLeft=1\n");
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::owner_write);
    const fs::perms before = fs::status(Path()).permissions();

    profile.WriteString("LastData", "FormLeft", "2");

    EXPECT_EQ(ReadFile(), "[LastData]\nFormLeft=2\n");
    EXPECT_EQ(fs::status(Path()).permissions(), before);
}

// True when a file can be made in `folder`: root, for one, writes into a read-only folder.
bool CanCreateIn(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    const bool created = static_cast<bool>(std::ofstream(probe));
    std::error_code ignored;
    fs::remove(probe, ignored);
    return created;
}

TEST_F(FileProfileTest, AWriteIntoAReadOnlyFolderIsSilentAndKeepsTheOldFile) {
    const std::string text = "[LastData]\nFormLeft=1065\n";
    WriteFile(text);
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    if (CanCreateIn(dir.Path())) {
        GTEST_SKIP() << "this user writes into a read-only folder (root does)";
    }

    EXPECT_NO_THROW(profile.WriteString("LastData", "FormLeft", "1500"));
    EXPECT_NO_THROW(profile.WriteString("LastData", "FormTop", "900"));

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

// A read-only settings file is one the user wants kept: the write leaves it, as a write into
// the file itself would fail.
// Even for a user who may write into any file (root): no write permission for anyone says
// the file is to stay.
TEST_F(FileProfileTest, AReadOnlyFileIsKept) {
    const std::string text = "[LastData]\nFormLeft=1065\n";
    WriteFile(text);
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_NO_THROW(profile.WriteString("LastData", "FormLeft", "1500"));
    EXPECT_NO_THROW(profile.WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "9"}}));

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

// A settings file kept elsewhere and linked beside the program stays linked: the new text goes
// to the file the link names.
TEST_F(FileProfileTest, ALinkedFileStaysLinked) {
    fs::create_directory(dir.Path() / "kept");
    const fs::path target = dir.Path() / "kept" / "panel.ini";
    std::ofstream(target, std::ios::binary) << "[LastData]\nFormLeft=1065\n";
    std::error_code error;
    fs::create_symlink(target, Path(), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    profile.WriteString("LastData", "FormLeft", "1500");

    EXPECT_TRUE(fs::is_symlink(Path()));
    EXPECT_EQ(dir.Read("kept/panel.ini"), "[LastData]\nFormLeft=1500\n");
    EXPECT_EQ(NamesIn(dir.Path() / "kept"), std::vector<std::string>{"panel.ini"});
}

// Shutdown's write: both keys in one replacement, in their order, only the changed lines.
TEST_F(FileProfileTest, SeveralKeysInOneWrite) {
    struct Case {
        const char* what;
        std::optional<std::string_view> before;  // none: no file
        std::string_view after;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "[LastData]\nFormLeft=1500\nFormTop=900\n"},
        {"new section", "[User]\r\nCallSign=K1\r\n",
         "[User]\r\nCallSign=K1\r\n[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n"},
        {"both rewritten", "[LastData]\nFormTop=1\n; mine\nFormLeft=2\n",
         "[LastData]\nFormTop=900\n; mine\nFormLeft=1500\n"},
        {"only the left changes", "[LastData]\nFormLeft=1\nFormTop = \"900\"\n",
         "[LastData]\nFormLeft=1500\nFormTop = \"900\"\n"},
        {"the top added after the left", "[LastData]\nFormLeft=1500\n[User]\n",
         "[LastData]\nFormLeft=1500\nFormTop=900\n[User]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(Path(), ignored);
        if (c.before) WriteFile(*c.before);
        profile.WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
        EXPECT_EQ(ReadFile(), std::string(c.after));
        EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
    }
}

TEST_F(FileProfileTest, SeveralKeysAlreadyThereLeaveTheFileAlone) {
    const std::string text = "[LastData]\nFormLeft = 1500\nFormTop=\"900\"";
    WriteFile(text);
    const fs::file_time_type old_time = fs::last_write_time(Path()) - std::chrono::hours(24);
    fs::last_write_time(Path(), old_time);

    profile.WriteStrings("lastdata", {{"FormLeft", "1500"}, {"FORMTOP", "900"}});

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(fs::last_write_time(Path()), old_time);
}

// Anything at the path that is not a regular file reads as no file, and a write leaves it.
TEST_F(FileProfileTest, AFolderReadsAsNoFileAndStays) {
    fs::create_directory(Path());
    EXPECT_EQ(profile.GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(profile.GetInt("LastData", "FormLeft", 1065), 1065);
    profile.WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
    EXPECT_TRUE(fs::is_directory(Path()));
    EXPECT_TRUE(fs::is_empty(Path()));
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

#ifndef _WIN32
TEST_F(FileProfileTest, AFifoASocketAndADeviceReadAsNoFileAndStay) {
    const auto make_fifo = [](const fs::path& path) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
    };
    const auto make_socket = [](const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        ::close(fd);
    };
    const auto link_device = [](const fs::path& path) { fs::create_symlink("/dev/zero", path); };
    const std::function<void(const fs::path&)> makers[] = {make_fifo, make_socket, link_device};
    for (const auto& make : makers) {
        std::error_code ignored;
        fs::remove(Path(), ignored);
        make(Path());
        const fs::file_type type = fs::symlink_status(Path()).type();
        // Each of these would block, fail or never end if the profile opened it as a file.
        EXPECT_EQ(profile.GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
        EXPECT_EQ(profile.GetInt("User", "FreqSpan", 150), 150);
        profile.WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
        EXPECT_EQ(fs::symlink_status(Path()).type(), type);
        EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
    }
}
#endif

// A link to a file not made yet: the write makes the file the link names, and the link stays.
TEST_F(FileProfileTest, ALinkToNothingGetsItsFile) {
    fs::create_directory(dir.Path() / "kept");
    std::error_code error;
    fs::create_symlink(fs::path("kept") / "panel.ini", Path(), error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    EXPECT_EQ(profile.GetInt("LastData", "FormLeft", 1065), 1065);
    profile.WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});

    EXPECT_TRUE(fs::is_symlink(Path()));
    EXPECT_EQ(dir.Read("kept/panel.ini"), "[LastData]\nFormLeft=1500\nFormTop=900\n");
    EXPECT_EQ(profile.GetInt("LastData", "FormTop", 0), 900);
    EXPECT_EQ(NamesIn(dir.Path() / "kept"), std::vector<std::string>{"panel.ini"});
}

TEST(ReplacementName, TellsOurNewFilesAndTheirMaker) {
    EXPECT_EQ(replacement::Name(0x4242, 7), ".vorlane-00004242-0000000000000007");
    EXPECT_EQ(replacement::Name(0xFFFFFFFFu, ~std::uint64_t{0}).size(), replacement::kNameLength);
    EXPECT_EQ(replacement::NewName().size(), replacement::kNameLength);
    EXPECT_NE(replacement::NewName(), replacement::NewName());
    const struct {
        std::string_view name;
        std::optional<std::uint32_t> maker;
    } cases[] = {
        {".vorlane-00004242-0000000000000007", 0x4242},
        {".vorlane-ffffffff-ffffffffffffffff", 0xFFFFFFFFu},
        {".vorlane-00000000-0123456789abcdef", 0},
        // What a person, or an earlier panel, may have named a file: never ours.
        {"Vorlane.ini", std::nullopt},
        {"Vorlane.ini.new-20240101-1", std::nullopt},
        {"Vorlane.ini.new-2024", std::nullopt},
        {"Vorlane.ini.new-4242-7", std::nullopt},
        {"vor1A2B.tmp", std::nullopt},
        {".vorlane-", std::nullopt},
        {".vorlane-00004242-000000000000007", std::nullopt},    // a digit short
        {".vorlane-00004242-00000000000000070", std::nullopt},  // a digit more
        {".vorlane-0004242-00000000000000007", std::nullopt},   // the dash a place early
        {".vorlane-00004242-0000000000000007.ini", std::nullopt},
        {".vorlane-00004242-0000000000000007~", std::nullopt},
        {"x.vorlane-00004242-000000000000007", std::nullopt},
        {"vorlane-00004242-00000000000000007", std::nullopt},  // not hidden
        {".Vorlane-00004242-0000000000000007", std::nullopt},
        {".vorlane-0000ABCD-0000000000000007", std::nullopt},  // capitals
        {".vorlane-00004242-000000000000000G", std::nullopt},
        {".vorlane-00004242_0000000000000007", std::nullopt},
        {".vorlane-+0004242-0000000000000007", std::nullopt},
        {".vorlane- 0004242-0000000000000007", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(replacement::MakerOf(c.name), c.maker);
    }
}

// New files left by a write that was killed go at the next write: those whose process has
// ended, and any older than a write ever takes. Every other file stays, however much its name
// looks like one of ours and however old it is.
TEST_F(FileProfileTest, AWriteRemovesOurStaleNewFilesOnly) {
    constexpr std::uint32_t kNeverRan = 4000000000u;  // beyond every process id
    const std::uint32_t running = AnotherRunningProcess();
    const std::uint32_t ours = file_system::CurrentProcessId();
    const auto old =
        fs::file_time_type::clock::now() - replacement::kStaleAge - std::chrono::minutes(1);
    struct Leftover {
        std::string name;
        bool old;
        bool removed;
    };
    const Leftover leftovers[] = {
        {replacement::Name(kNeverRan, 1), false, true},
        {replacement::Name(ours, 2), false, true},      // an earlier process of this id
        {replacement::Name(running, 3), false, false},  // perhaps writing now
        {replacement::Name(running, 4), true, true},
        {"Vorlane.ini.new-20240101-1", true, false},
        {"Vorlane.ini.new-2024", true, false},
        {"Vorlane.ini.new-" + std::to_string(kNeverRan) + "-5", true, false},
        {"Vorlane.ini.bak", true, false},
        {"vor1A2B.tmp", true, false},
        {replacement::Name(kNeverRan, 6) + ".ini", true, false},
        {replacement::Name(kNeverRan, 7).substr(1), true, false},
        {replacement::Name(kNeverRan, 8).substr(0, replacement::kNameLength - 1), true, false},
        {".vorlane-EE6B2800-0000000000000009", true, false},
    };
    WriteFile("[LastData]\nFormLeft=1\n");
    std::vector<std::string> kept = {"Vorlane.ini"};
    for (const Leftover& leftover : leftovers) {
        dir.Write(leftover.name, "[LastData]\nFormLeft=1\n");
        if (leftover.old) fs::last_write_time(dir.File(leftover.name), old);
        if (!leftover.removed) kept.push_back(leftover.name);
    }
    // Of our names, but a folder: not ours to remove.
    const std::string folder = replacement::Name(kNeverRan, 10);
    fs::create_directory(dir.File(folder));
    kept.push_back(folder);

    profile.WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});

    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(ReadFile(), "[LastData]\nFormLeft=1500\nFormTop=900\n");
}

// The new file's name is as short whatever the file's name: a file whose name is as long as
// the file system takes is written like any other.
TEST(FileProfileName, AFileOfTheLongestNameIsWritten) {
    TempDir dir;
    const std::string name = std::string(251, 'v') + ".ini";  // 255 bytes
    FileProfile profile(dir.File(name).string());
    dir.Write(name, "[User]\nCallSign=K1ABC\n");

    EXPECT_EQ(profile.Write("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}}),
              std::error_code());

    EXPECT_EQ(dir.Read(name), "[User]\nCallSign=K1ABC\n[LastData]\nFormLeft=1500\nFormTop=900\n");
    EXPECT_EQ(profile.GetInt("LastData", "FormTop", 0), 900);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{name});
}

TEST_F(FileProfileTest, AWriteIntoAMissingFolderIsSilent) {
    FileProfile nowhere((dir.Path() / "gone" / "Vorlane.ini").string());
    EXPECT_NO_THROW(nowhere.WriteString("LastData", "FormLeft", "1500"));
    EXPECT_EQ(nowhere.GetInt("LastData", "FormLeft", 1065), 1065);
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace vorlane::test
