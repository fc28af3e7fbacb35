// The profile engine: reading values the way the platform's profile functions read them, and
// writing one key while every other byte of the file stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile.h"
#include "tests/support/support.h"

namespace vorlane::test {
namespace {

namespace fs = std::filesystem;
using profile_text::Find;
using profile_text::ParseInt;
using profile_text::Set;

// The two ends of the 32-bit range, where ParseInt is expected to stop instead of wrapping.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// ---------------------------------------------------------------------------------------------
// Reading

struct FindCase {
    // Names the row in the failure message through SCOPED_TRACE, since a loop over a table would
    // otherwise not tell which row failed.
    const char* what;
    // The whole text of a settings file, with its line ends spelled out because they are part of
    // what is tested.
    std::string_view text;
    std::string_view section;
    std::string_view key;
    std::optional<std::string_view> value;  // none: the caller's default applies
};

// Marks a row where Find must report nothing at all. That differs from a row expecting "", where
// the key is present and its value is empty: "k=" gives "", while "k" without '=' gives kDefault.
constexpr std::nullopt_t kDefault = std::nullopt;

// The reading rules, one row for each. The table runs twice, directly through Find and again
// through FileProfile::GetString, so a new row has to hold for both.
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

// Find works on text alone, so these rows check the parsing without a file. For "[s]\nk=''v''\n"
// it takes everything after the first '=', which is ''v'', and removes one pair of quotes, which
// leaves 'v'.
TEST(ProfileFind, ReadsAsThePlatformDoes) {
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> found = Find(c.text, c.section, c.key);
        if (c.value) {
            EXPECT_EQ(found, std::string(*c.value));
        } else {
            // An empty string here would be a failure too: the caller could no longer tell a
            // missing key from an empty one and would not apply its default.
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

struct IntCase {
    std::string_view value;
    std::int32_t expected;
};

// Parsing skips leading blanks, takes one optional sign, then reads digits up to the first other
// character: "1065.7" gives 1065, "0x1F" stops at the x and gives 0, and "+-1" has no digit after
// its sign and gives 0. "4294967297" is 2^32 + 1 and would wrap to 1, so it shows that the limit
// is applied. The long run of zeros before 42 shows that the number of digits alone must not count
// as overflow.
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
    {"0x1F", 0},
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

// ParseInt has no way to report failure: text without leading digits gives 0. Deciding between 0
// and a default is therefore left to GetInt, which the file tests below cover.
TEST(ProfileParseInt, ReadsTheDigitsTheValueBeginsWith) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(std::string(c.value));
        EXPECT_EQ(ParseInt(c.value), c.expected);
    }
}

TEST(ProfileParseInt, ReadsBackEveryWrittenInteger) {
    // kMin is the delicate one: its magnitude, 2147483648, is one more than kMax, so a parser that
    // collects a positive 32-bit number and negates it at the end would miss it.
    for (std::int32_t n : {kMin, kMin + 1, -2147483, -1, 0, 1, 1065, 2430, 2147483, kMax}) {
        EXPECT_EQ(ParseInt(std::to_string(n)), n);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading through a file

// Every name in `folder`, to see that a write leaves nothing beside the file.
std::vector<std::string> NamesIn(const fs::path& folder) {
    // Lists one level, without going into subfolders. The order of a directory listing is
    // unspecified, so callers compare the result with a single name or with an empty list; a
    // longer expected list would need sorting first.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Gives each test its own temporary folder and a FileProfile on Vorlane.ini inside it. The file
// does not exist until a test writes it, which the tests for missing files depend on. The helpers
// go to the file through TempDir and not through the profile, so that what the profile reads and
// writes is checked independently.
class FileProfileTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir.File("Vorlane.ini").string(); }
    // The loops call this once per row and rely on the new text replacing the whole of the old
    // one.
    void WriteFile(std::string_view text) const { dir.Write("Vorlane.ini", text); }
    // Holds no value when the file is missing, so a comparison with expected text fails in that
    // case as well.
    std::optional<std::string> ReadFile() const { return dir.Read("Vorlane.ini"); }
    std::vector<std::string> Names() const { return NamesIn(dir.Path()); }

    // Must stay declared before profile: members are initialized in declaration order, and the
    // initializer of profile calls Path(), which uses dir.
    TempDir dir;
    FileProfile profile{Path()};
};

// Runs the table of the Find test through a real file, with the default put in where Find reports
// nothing.
TEST_F(FileProfileTest, StringsAsFound) {
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.text);
        // A row with "" keeps its empty text, and only a row without a value turns into "dflt". An
        // empty value that wrongly fell back to the default would therefore show.
        const std::string expected(c.value.value_or("dflt"));
        // The size of 100 is far above the length of any value in the table, so nothing is cut
        // here; cutting has its own test below.
        EXPECT_EQ(profile.GetString(c.section, c.key, "dflt", 100), expected);
    }
}

// The size follows the platform's buffer convention, which counts the terminator, so 10 leaves
// room for nine characters: ABCDEFGHIJ loses its J and ABCDEFGHI fits exactly. Quotes are removed
// before the cut, so they take up no room, but blanks inside them do: two blanks and seven letters
// remain of "  ABCDEFGHIJ".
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

// The default of 77 appears in no expected result, so a value that is present but wrongly treated
// as missing cannot pass by chance. This matters most for rows such as "abc", which must give 0.
TEST_F(FileProfileTest, IntegersAsFound) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(std::string(c.value));
        WriteFile("[s]\nk=" + std::string(c.value) + "\n");
        EXPECT_EQ(profile.GetInt("s", "k", 77), c.expected);
    }
}

// The default applies when the key is missing, has no '=' or has an empty value, quoted or not.
// This is where GetInt parts from GetString, which returns the empty text for "k=". Quotes come
// off before the digits are read, so "42" in quotes still gives 42.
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

// The state at a first start, before anything is saved: both getters hand back the caller's
// default, and a read must not leave an empty file behind.
TEST_F(FileProfileTest, MissingFileGivesTheDefaults) {
    EXPECT_EQ(profile.GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(profile.GetInt("LastData", "FormLeft", 1065), 1065);
    EXPECT_EQ(profile.Path(), Path());
    EXPECT_FALSE(ReadFile().has_value()) << "reading creates nothing";
}

// The profile must not keep values between calls. The second read has to see the 2 written behind
// its back, and once the file is gone the default 0 returns instead of the last value read.
TEST_F(FileProfileTest, EveryReadGoesToTheFile) {
    WriteFile("[s]\nk=1\n");
    EXPECT_EQ(profile.GetInt("s", "k", 0), 1);
    WriteFile("[s]\nk=2\n");
    EXPECT_EQ(profile.GetInt("s", "k", 0), 2);
    fs::remove(Path());
    EXPECT_EQ(profile.GetInt("s", "k", 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Writing

struct SetCase {
    // Serves as the failure label, as in FindCase.
    const char* what;
    std::string_view before;
    // Varies by row, while section and value are fixed in the loops, so a row decides whether an
    // existing line is rewritten, a key is added or a whole section is appended.
    std::string_view key;
    // The complete expected text, not just the changed line, so that a lost blank line, an altered
    // line end or a dropped comment elsewhere also fails.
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

// Set returns the whole new text. A rewritten line keeps the key's own spelling but loses its
// blanks and quotes: "  FORMLEFT  =  1065  " becomes "FORMLEFT=1500". If the key already reads as
// the new value, the text comes back as it was, so " FormLeft = \"1500\" " keeps both blanks and
// quotes.
TEST(ProfileSet, ChangesOnlyTheKeysLine) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.what);
        const std::string after = Set(c.before, "LastData", c.key, "1500");
        EXPECT_EQ(after, c.after);
        // Writing and reading must agree on which line counts. With two equal keys Find takes the
        // first, so a Set that changed the second would leave the old value in force.
        EXPECT_EQ(Find(after, "LastData", c.key), "1500");
        // Guards against text that grows with each save, for example when Set fails to find the
        // key it added itself and appends it again.
        EXPECT_EQ(Set(after, "LastData", c.key, "1500"), after) << "a second write changes nothing";
    }
}

// Covers values that a stricter parser would split or shorten: "a=b" survives because the value
// starts after the first '=', and "v ; note" because ';' starts no comment. None of them has
// blanks or quotes around it, since reading removes those.
TEST(ProfileSet, ReadsBackWhatItWrites) {
    const std::string_view values[] = {"0", "-300", "1065.5", "a=b", "v ; note", "K1 ABC"};
    for (std::string_view value : values) {
        SCOPED_TRACE(std::string(value));
        std::string text = Set("", "LastData", "FormLeft", value);
        text = Set(text, "User", "CallSign", value);
        // Returns to the first section after [User] was appended behind it, so the new line goes
        // into the middle of the text. For "0" the result is [LastData] with FormLeft=0 and
        // FormTop=0, followed by [User] with CallSign=0.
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

// Takes the Set table through the file, so that loading and saving are held to the same
// byte-for-byte result, including CRLF, lone CR and the byte-order mark.
TEST_F(FileProfileTest, WritesOnlyTheKeysLine) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.before);
        profile.WriteString("LastData", c.key, "1500");
        EXPECT_EQ(ReadFile(), std::string(c.after));
        EXPECT_EQ(profile.GetString("LastData", c.key, "", 10), "1500");
    }
    // Checked once after the loop, which is enough: a leftover from any of the writes would still
    // be in the folder.
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"}) << "no file left beside it";
}

TEST_F(FileProfileTest, AValueAlreadyThereLeavesTheFileAlone) {
    // The blanks around the first '=' and the missing final line end are deliberate bait:
    // rewriting the line would turn it into "FormLeft=1500" and change the text.
    const std::string text = "[LastData]\r\nFormLeft = 1500\r\nFormTop=900";
    WriteFile(text);
    // An old time: a file written again, or renamed over, would carry the time of the write.
    const fs::file_time_type old_time = fs::last_write_time(Path()) - std::chrono::hours(24);
    // A full day back, so that a rewrite shows even on a file system with coarse time stamps.
    // Equal contents alone could not reveal that the same bytes had been written again.
    fs::last_write_time(Path(), old_time);

    profile.WriteString("LastData", "FormLeft", "1500");
    // Uses other letter case than the file, so the check for an unchanged value has to match names
    // as reading does.
    profile.WriteString("lastdata", "formtop", "900");

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(fs::last_write_time(Path()), old_time);
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

TEST_F(FileProfileTest, KeepsTheFilesPermissions) {
    WriteFile("[LastData]\nFormLeft=1\n");
    // Narrower than the permissions a new file usually gets, so a replacement file that did not
    // take over the old ones would stand out.
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::owner_write);
    // Reads the permissions back instead of assuming the requested ones, as a platform may not
    // store every bit.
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
    // The error_code overload keeps a failed removal from throwing out of the helper.
    fs::remove(probe, ignored);
    return created;
}

// Without write permission on the folder no new name can be made in it, yet an existing writable
// file could still be changed in place. The unchanged text thus also shows that WriteString does
// not fall back to writing into the old file, where an interruption could leave it half written.
TEST_F(FileProfileTest, AWriteIntoAReadOnlyFolderIsSilentAndKeepsTheOldFile) {
    const std::string text = "[LastData]\nFormLeft=1065\n";
    WriteFile(text);
    // Read and execute stay set so that the folder can still be listed and the file in it opened
    // for the checks at the end.
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    if (CanCreateIn(dir.Path())) {
        GTEST_SKIP() << "this user writes into a read-only folder (root does)";
    }

    EXPECT_NO_THROW(profile.WriteString("LastData", "FormLeft", "1500"));
    // Adding a key takes a different path through the text than rewriting one, and must fail just
    // as quietly.
    EXPECT_NO_THROW(profile.WriteString("LastData", "FormTop", "900"));

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

// A read-only settings file is one the user wants kept: the write leaves it, as a write into
// the file itself would fail.
TEST_F(FileProfileTest, AReadOnlyFileIsKept) {
    const std::string text = "[LastData]\nFormLeft=1065\n";
    WriteFile(text);
    fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Append mode matters: if the open succeeds, the text is not truncated, as it would be in the
    // default mode.
    if (std::ofstream(Path(), std::ios::app)) {
        GTEST_SKIP() << "this user writes into a read-only file (root does)";
    }

    EXPECT_NO_THROW(profile.WriteString("LastData", "FormLeft", "1500"));

    EXPECT_EQ(ReadFile(), text);
    EXPECT_EQ(Names(), std::vector<std::string>{"Vorlane.ini"});
}

// A settings file kept elsewhere and linked beside the program stays linked: the new text goes
// to the file the link names.
TEST_F(FileProfileTest, ALinkedFileStaysLinked) {
    fs::create_directory(dir.Path() / "kept");
    const fs::path target = dir.Path() / "kept" / "panel.ini";
    // Binary mode keeps the LF bytes as written on platforms that translate line ends.
    std::ofstream(target, std::ios::binary) << "[LastData]\nFormLeft=1065\n";
    std::error_code error;
    fs::create_symlink(target, Path(), error);
    // Creating links can need a privilege the user lacks, so this is a reason to skip, not a
    // failure.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    profile.WriteString("LastData", "FormLeft", "1500");

    EXPECT_TRUE(fs::is_symlink(Path()));
    EXPECT_EQ(dir.Read("kept/panel.ini"), "[LastData]\nFormLeft=1500\n");
    // Looks in the target's folder, since that is where a leftover from the write would lie.
    EXPECT_EQ(NamesIn(dir.Path() / "kept"), std::vector<std::string>{"panel.ini"});
}

// The folder "gone" is never created, so the write has nowhere to go. It must neither throw nor
// create the folder, and a later read still gives the default, 1065 and not 1500.
TEST_F(FileProfileTest, AWriteIntoAMissingFolderIsSilent) {
    FileProfile nowhere((dir.Path() / "gone" / "Vorlane.ini").string());
    EXPECT_NO_THROW(nowhere.WriteString("LastData", "FormLeft", "1500"));
    EXPECT_EQ(nowhere.GetInt("LastData", "FormLeft", 1065), 1065);
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace vorlane::test
