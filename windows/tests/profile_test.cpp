// The settings file through the platform's own profile functions, on real files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "tests/support/support.h"
#include "windows/platform_profile.h"
#include "windows/win32.h"

namespace vorlane::win32 {
namespace {

using vorlane::test::TempDir;

// Numbers in the file beyond the 32-bit range are expected to be held at these two ends.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// A profile on a file in a temporary folder of its own. The folder is declared first because the
// profile's initializer uses its path. The file does not exist until Write or the profile makes
// it.
struct ProfileFile {
    TempDir dir;
    std::unique_ptr<Profile> profile = OpenPlatformProfile(dir.Path().string(), "Vorlane.ini");
    std::optional<std::string> Text() const { return dir.Read("Vorlane.ini"); }
    void Write(std::string_view text) const { dir.Write("Vorlane.ini", text); }
    // Counts every entry in the folder, whatever its name, so a temporary copy left by a write
    // shows up as a second one. The default-constructed iterator is the end.
    std::size_t FileCount() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()));
    }
};

TEST(PlatformProfile, PathIsTheFileInTheGivenDirectory) {
    ProfileFile file;
    EXPECT_EQ(file.profile->Path(), file.dir.Path().string() + "\\Vorlane.ini");
}

TEST(PlatformProfile, StringsAreCutToTheBufferAndAnEmptyValueIsNoDefault) {
    ProfileFile file;
    file.Write("[User]\r\nCallSign=AB1CDEFGHIJK\r\nEmpty=\r\nQuoted=\"  v  \"\r\n");
    // The size of 10 counts the terminating null, so nine of the twelve characters remain. The
    // next line finds the same key in lower case.
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "QZ9X", 10), "AB1CDEFGH");
    EXPECT_EQ(file.profile->GetString("user", "callsign", "QZ9X", 10), "AB1CDEFGH");
    // A key that is present but empty gives the empty string; the default is only for a missing
    // key or section.
    EXPECT_EQ(file.profile->GetString("User", "Empty", "QZ9X", 10), "");
    EXPECT_EQ(file.profile->GetString("User", "Quoted", "QZ9X", 10), "  v  ");
    EXPECT_EQ(file.profile->GetString("User", "Missing", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(file.profile->GetString("Nowhere", "CallSign", "QZ9X", 10), "QZ9X");
}

TEST(PlatformProfile, AMissingFileGivesEveryDefault) {
    ProfileFile file;
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(file.profile->GetInt("User", "FreqSpan", 150), 150);
    // Reading must not create the file either.
    EXPECT_FALSE(file.Text());
}

TEST(PlatformProfile, IntegersReadDecimalAndHoldAtThe32BitLimits) {
    // Digits count up to the first other character: "1065.7" gives 1065 and "0x1F" stops after its
    // 0. With no digit in the right place, as in "abc" or "- 42", the result is 0. 4294967297 is
    // 2^32 + 1, which would come out as 1 if it wrapped instead of holding at the limit. An empty
    // value gives the default, 7.
    const struct {
        const char* value;
        std::int32_t expected;
    } cases[] = {
        {"42", 42},
        {"   42", 42},
        {"+42", 42},
        {"\"42\"", 42},
        {"-42", -42},
        {"12abc", 12},
        {"1065.7", 1065},
        {"abc", 0},
        {"- 42", 0},
        {"0x1F", 0},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"4294967297", kMax},
        {"-2147483648", kMin},
        {"-99999999999999999999999", kMin},
        {"", 7},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no value is carried over from the one before.
        ProfileFile file;
        // "Bare" has no equals sign, and is expected to read as a missing key does.
        file.Write(std::string("[User]\r\nKey=") + c.value + "\r\nBare\r\n");
        EXPECT_EQ(file.profile->GetInt("User", "Key", 7), c.expected) << c.value;
        EXPECT_EQ(file.profile->GetInt("User", "Bare", 7), 7);
        EXPECT_EQ(file.profile->GetInt("User", "Missing", 7), 7);
    }
}

TEST(PlatformProfile, AWriteCreatesTheFileAndLeavesNoCopyBehind) {
    ProfileFile file;
    file.profile->WriteString("LastData", "FormLeft", "1065");
    file.profile->WriteString("LastData", "FormTop", "2430");
    // The second write has to join the section the first one made, not begin another [LastData].
    EXPECT_EQ(file.Text(), "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
    EXPECT_EQ(file.FileCount(), 1u);
}

TEST(PlatformProfile, AWriteChangesTheKeyAndKeepsTheOtherSettings) {
    ProfileFile file;
    file.Write("[User]\r\nCallSign=DL1ABC\r\n[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
    file.profile->WriteString("LastData", "FormLeft", "-300");
    EXPECT_EQ(file.profile->GetInt("LastData", "FormLeft", 0), -300);
    EXPECT_EQ(file.profile->GetInt("LastData", "FormTop", 0), 2430);
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "", 10), "DL1ABC");
    EXPECT_EQ(file.FileCount(), 1u);
}

// The text mixes LF ends, quotes, spaces round the equals sign and a comment, all of which a
// rewrite could normalise. The key is named in lower case and its value compared without the
// quotes, so 1065 counts as unchanged.
TEST(PlatformProfile, WritingTheValueAKeyHoldsLeavesTheFileUntouched) {
    ProfileFile file;
    const std::string text = "[LastData]\nFormLeft = \"1065\"\n; a note\n\n[Other]\nk=v";
    file.Write(text);
    const auto before = std::filesystem::last_write_time(file.dir.File("Vorlane.ini"));
    file.profile->WriteString("lastdata", "formleft", "1065");
    EXPECT_EQ(file.Text(), text);
    // The time is checked as well as the text, because a rewrite with identical bytes would show
    // only here.
    EXPECT_EQ(std::filesystem::last_write_time(file.dir.File("Vorlane.ini")), before);
    EXPECT_EQ(file.FileCount(), 1u);
}

TEST(PlatformProfile, AWriteThatCannotBeDoneIsSilent) {
    TempDir dir;
    const auto missing = dir.Path() / "no such folder";
    auto profile = OpenPlatformProfile(missing.string(), "Vorlane.ini");
    profile->WriteString("LastData", "FormLeft", "1065");
    // The write neither throws nor creates the missing folder, and reading afterwards still gives
    // the default.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(profile->GetInt("LastData", "FormLeft", 7), 7);
}

TEST(PlatformProfile, ProgramDirectoryHoldsThisProgram) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ProgramDirectory()) /
                                        "windows_profile_tests.exe"));
}

}  // namespace
}  // namespace vorlane::win32
