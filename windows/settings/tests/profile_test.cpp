// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file through the platform's own profile functions, on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/profile_replacement.h"
#include "tests/support/support.h"
#include "windows/settings/platform_profile.h"
#include "windows/win32/win32.h"

namespace vorlane::win32 {
namespace {

using vorlane::test::TempDir;

// GetInt stops at these two limits instead of wrapping round.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Binary mode, so that line ends and null bytes are compared as they are on disk. Nothing comes
// back for a file that cannot be opened, which keeps it apart from an empty one.
std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const std::filesystem::path& path, std::string_view text) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the caller goes on to read it.
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The names in `folder`, in UTF-8, at any length of path.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : file_system::ListFolder(file_system::Utf8Of(folder))) {
        names.push_back(entry.name);
    }
    return names;
}

// A profile on Vorlane.ini in a temporary folder of its own. `dir` must stay declared before
// `profile`: members are initialised in that order and the profile's path is built from the
// folder. The file itself does not exist until Write or the profile makes it.
struct ProfileFile {
    TempDir dir;
    std::unique_ptr<Profile> profile =
        std::make_unique<PlatformProfile>(dir.Path().string() + "\\Vorlane.ini");
    std::optional<std::string> Text() const { return dir.Read("Vorlane.ini"); }
    void Write(std::string_view text) const { dir.Write("Vorlane.ini", text); }
    // Counts every entry in the folder, directories too, so a copy left behind by a write shows up
    // as a count above the expected one.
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
    // The buffer size counts the closing null, so 10 leaves room for 9 characters of the 12 in the
    // file.
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "QZ9X", 10), "AB1CDEFGH");
    // Section and key names match in any case of letters.
    EXPECT_EQ(file.profile->GetString("user", "callsign", "QZ9X", 10), "AB1CDEFGH");
    // A key that is present but empty gives its empty value; the fallback is for a missing key or
    // section, as in the last two checks.
    EXPECT_EQ(file.profile->GetString("User", "Empty", "QZ9X", 10), "");
    // The outer quotes go and the blanks they protect stay.
    EXPECT_EQ(file.profile->GetString("User", "Quoted", "QZ9X", 10), "  v  ");
    EXPECT_EQ(file.profile->GetString("User", "Missing", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(file.profile->GetString("Nowhere", "CallSign", "QZ9X", 10), "QZ9X");
}

TEST(PlatformProfile, AMissingFileGivesEveryDefault) {
    ProfileFile file;
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(file.profile->GetInt("User", "FreqSpan", 150), 150);
    // Reading must not create the file.
    EXPECT_FALSE(file.Text());
}

TEST(PlatformProfile, IntegersReadAsThePlatformDoesAndHoldAtThe32BitLimits) {
    // Reading stops at the first character that does not fit: "1065.7" gives 1065, and "- 42"
    // gives 0 because a blank follows the sign. Prefixes count in lower case only, so "0X1F" stops
    // at the X and gives 0. 4294967297 is 2^32 + 1, whose low 32 bits would read as 1; it must
    // give kMax. Text without digits gives 0, but an empty value gives the fallback, 7.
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
        {"0x1F", 31},
        {"-0x10", -16},
        {"0o17", 15},
        {"0b101", 5},
        {"0X1F", 0},
        {"0xFFFFFFFF", kMax},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"4294967297", kMax},
        {"-2147483648", kMin},
        {"-99999999999999999999999", kMin},
        {"", 7},
    };
    for (const auto& c : cases) {
        ProfileFile file;
        // "Bare" is a line without an equals sign; it holds no value, so GetInt must give the
        // fallback for it as for a missing key.
        file.Write(std::string("[User]\r\nKey=") + c.value + "\r\nBare\r\n");
        EXPECT_EQ(file.profile->GetInt("User", "Key", 7), c.expected) << c.value;
        EXPECT_EQ(file.profile->GetInt("User", "Bare", 7), 7);
        EXPECT_EQ(file.profile->GetInt("User", "Missing", 7), 7);
    }
}

// Within 32 bits our reading is the platform's own, prefixes, signs and stray text included.
TEST(PlatformProfile, IntegersReadAsGetPrivateProfileIntReadsThem) {
    // The numbers here stay within 32 bits, because beyond them GetInt differs from the platform
    // on purpose. The control character and its "5" are two literals: in one, the hex escape would
    // take the 5 as a further digit.
    const char* const values[] = {
        "42",
        "  42",
        "+42",
        "-42",
        "\"-42\"",
        "12abc",
        "1 2",
        "1e3",
        "1065.7",
        "abc",
        "- 42",
        "+-1",
        "-",
        "0",
        "007",
        "08",
        "0x1F",
        "0x1f",
        "0XF",
        "0o17",
        "0O17",
        "0o8",
        "0o19",
        "0b101",
        "0B1",
        "0b102",
        "0b",
        "0x",
        "0xg",
        "0x-1",
        "-0x10",
        "+0x10",
        "00x1F",
        "0x1F ",
        "\"0x10\"",
        "\x01"
        "5",
        "0x7FFFFFFF",
        "-0x7FFFFFFF",
        "2147483647",
        "-2147483647",
        "-2147483648",
        "-0x80000000",
    };
    ProfileFile file;
    for (const char* value : values) {
        // One file serves all the values; each pass overwrites it whole, so nothing of the value
        // before remains.
        file.Write(std::string("[User]\r\nKey=") + value + "\r\n");
        const std::string path = file.profile->Path();
        // The platform's call returns an unsigned number: -42 comes back as 4294967254, and the
        // cast makes it -42 again for the comparison.
        EXPECT_EQ(file.profile->GetInt("User", "Key", 7),
                  static_cast<std::int32_t>(GetPrivateProfileIntA("User", "Key", 7, path.c_str())))
            << value;
    }
}

TEST(PlatformProfile, AWriteCreatesTheFileAndLeavesNoCopyBehind) {
    ProfileFile file;
    file.profile->WriteString("LastData", "FormLeft", "1065");
    // A second write of its own, which has to find the section the first one made and add its key
    // there instead of starting the file anew.
    file.profile->WriteString("LastData", "FormTop", "2430");
    EXPECT_EQ(file.Text(), "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
    // Only Vorlane.ini itself may be left; the copy each write goes through must have been moved
    // or removed.
    EXPECT_EQ(file.FileCount(), 1u);
}

TEST(PlatformProfile, AWriteChangesTheKeyAndKeepsTheOtherSettings) {
    ProfileFile file;
    file.Write("[User]\r\nCallSign=DL1ABC\r\n[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
    file.profile->WriteString("LastData", "FormLeft", "-300");
    EXPECT_EQ(file.profile->GetInt("LastData", "FormLeft", 0), -300);
    EXPECT_EQ(file.profile->GetInt("LastData", "FormTop", 0), 2430);
    // A key in another section must come through the replacement of the whole file.
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "", 10), "DL1ABC");
    EXPECT_EQ(file.FileCount(), 1u);
}

TEST(PlatformProfile, WritingTheValueAKeyHoldsLeavesTheFileUntouched) {
    ProfileFile file;
    // Bare line feeds, blanks round the equals sign, quotes, a note and no final line end: details
    // that a rewrite could change, so equal bytes mean something here.
    const std::string text = "[LastData]\nFormLeft = \"1065\"\n; a note\n\n[Other]\nk=v";
    file.Write(text);
    // The time is compared as well, since a rewrite with the same bytes would pass the comparison
    // of the text.
    const auto before = std::filesystem::last_write_time(file.dir.File("Vorlane.ini"));
    // Names in another case and a value without the quotes still count as what the file holds, so
    // there is nothing to write.
    file.profile->WriteString("lastdata", "formleft", "1065");
    EXPECT_EQ(file.Text(), text);
    EXPECT_EQ(std::filesystem::last_write_time(file.dir.File("Vorlane.ini")), before);
    EXPECT_EQ(file.FileCount(), 1u);
}

TEST(PlatformProfile, AWriteThatCannotBeDoneIsSilent) {
    TempDir dir;
    const auto missing = dir.Path() / "no such folder";
    auto profile = std::make_unique<PlatformProfile>(missing.string() + "\\Vorlane.ini");
    profile->WriteString("LastData", "FormLeft", "1065");
    // The profile does not make the folder; that is the business of SettingsFile, and only where
    // it was asked for.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(profile->GetInt("LastData", "FormLeft", 7), 7);
}

// Shutdown's two keys: one move of one copy, the keys in their order, only what changed.
TEST(PlatformProfile, SeveralKeysInOneWrite) {
    ProfileFile file;
    file.profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
    EXPECT_EQ(file.Text(), "[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n");

    // FormLeft already holds 1500 and only FormTop changes, from 1 to 900. The keys stand in the
    // opposite order to the entries, so the match must go by name and not by position.
    file.Write("[User]\r\nCallSign=DL1ABC\r\n[LastData]\r\nFormTop=1\r\nFormLeft=1500\r\n");
    file.profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
    EXPECT_EQ(file.profile->GetInt("LastData", "FormTop", 0), 900);
    EXPECT_EQ(file.profile->GetInt("LastData", "FormLeft", 0), 1500);
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "", 10), "DL1ABC");
    EXPECT_EQ(file.FileCount(), 1u);

    // Both keys hold their values already, so the whole write must come to nothing, down to the
    // time of the file.
    const std::string text = "[LastData]\nFormLeft=1500\n\nFormTop = 900\n";
    file.Write(text);
    const auto before = std::filesystem::last_write_time(file.dir.File("Vorlane.ini"));
    file.profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
    EXPECT_EQ(file.Text(), text);
    EXPECT_EQ(std::filesystem::last_write_time(file.dir.File("Vorlane.ini")), before);
}

// The platform refuses to write into a read-only file; a copy moved over it must not get round
// that.
TEST(PlatformProfile, AReadOnlyFileStaysExactlyAsItIs) {
    ProfileFile file;
    const std::string text = "[LastData]\nFormLeft=1065\nFormTop=2430\n";
    file.Write(text);
    const std::string path = file.profile->Path();
    // An assertion that ends the test: if the attribute were not set, the write would rightly
    // succeed and the checks below would fail for the wrong reason.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));

    file.profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});

    EXPECT_EQ(file.Text(), text);
    // The attribute has to survive too; a new file moved into place, or a write that cleared it
    // for a moment, could lose it.
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(file.FileCount(), 1u);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
}

TEST(PlatformProfile, AFolderReadsAsNoFileAndStays) {
    ProfileFile file;
    // A directory takes the very name the profile expects for its file.
    std::filesystem::create_directory(file.dir.File("Vorlane.ini"));
    EXPECT_EQ(file.profile->GetString("User", "CallSign", "QZ9X", 10), "QZ9X");
    EXPECT_EQ(file.profile->GetInt("LastData", "FormLeft", 1065), 1065);
    file.profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
    EXPECT_TRUE(std::filesystem::is_directory(file.dir.File("Vorlane.ini")));
    // Nothing may be written inside the folder either; the count of 1 below is the folder itself.
    EXPECT_TRUE(std::filesystem::is_empty(file.dir.File("Vorlane.ini")));
    EXPECT_EQ(file.FileCount(), 1u);
}

// New files of ours that a killed write left go at the next write; every other file stays,
// however much its name looks like ours and however old it is.
TEST(PlatformProfile, AWriteRemovesOurStaleCopiesOnly) {
    ProfileFile file;
    file.Write("[LastData]\r\nFormLeft=1\r\n");
    // The first argument of Name is a process id. The three names that must go carry an id that is
    // expected to have no process, this process's own id and that of another running process: at
    // this age a living owner does not save a copy.
    const std::string gone = replacement::Name(4000000000u, 1);
    const std::string in_use = replacement::Name(GetCurrentProcessId(), 2);
    const std::string old = replacement::Name(vorlane::test::AnotherRunningProcess(), 3);
    // Near misses that must stay: a date where the pattern differs, a name cut short, a temporary
    // file of another form, and a full name of ours with ".ini" added, which a test of the
    // beginning alone would take for ours.
    const std::string kept[] = {"Vorlane.ini.new-20240101-1", "Vorlane.ini.new-2024", "vor1A2B.tmp",
                                replacement::Name(4000000000u, 4) + ".ini"};
    for (const std::string& name : {gone, in_use, old, kept[0], kept[1], kept[2], kept[3]}) {
        file.dir.Write(name, "[LastData]\r\nFormLeft=1\r\n");
        // All seven files are made one minute older than kStaleAge, so age cannot be what saves
        // the ones that stay; only the name can.
        std::filesystem::last_write_time(file.dir.File(name),
                                         std::filesystem::file_time_type::clock::now() -
                                             replacement::kStaleAge - std::chrono::minutes(1));
    }

    file.profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});

    EXPECT_FALSE(std::filesystem::exists(file.dir.File(gone)));
    EXPECT_FALSE(std::filesystem::exists(file.dir.File(in_use)));  // this process writes no other
    EXPECT_FALSE(std::filesystem::exists(file.dir.File(old)));
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(file.dir.File(name))) << name;
    }
    // Vorlane.ini and the four names in `kept`; the copy made by this write is gone as well.
    EXPECT_EQ(file.FileCount(), 5u);
    EXPECT_EQ(file.profile->GetInt("LastData", "FormTop", 0), 900);
}

// "[User]", "FreqSpan=146" in UTF-16, as a file saved as "Unicode" holds them.
constexpr char kUtf16Text[] =
    "\xFF\xFE[\0U\0s\0e\0r\0]\0\r\0\n\0F\0r\0e\0q\0S\0p\0a\0n\0=\0001\0004\0006\0\r\0\n\0";

// Folders named in scripts beyond the ANSI code page, and a path longer than MAX_PATH: the file
// is found, read and written there, and its bytes come out as the narrow calls leave them in a
// plain folder (the platform's own format, the ANSI or UTF-16 text the file had).
TEST(PlatformProfile, FoldersOfAnyNameAndLengthHoldTheFileAsAPlainFolderDoes) {
    // The folder names are nested to bring the path near the limit; the last entry of `folders`
    // goes one level deeper to pass it.
    const std::filesystem::path long_folder =
        std::filesystem::path(u8"Ραδιόφωνο, a receiver's settings folder with a long name") /
        u8"無線 and a second folder of a long name for the rest of the settings path" /
        u8"Радио, a third folder, so that the whole path nears the limit of 260";
    // The file's path just short of MAX_PATH (but not the new file's beside it), and beyond.
    const std::filesystem::path folders[] = {u8"無線", u8"Радио", u8"Ραδιόφωνο", long_folder,
                                             long_folder / u8"無線, one folder deeper"};
    // Three forms the platform treats differently: plain text with bare line feeds, bytes beyond
    // ASCII, and UTF-16 with its byte order mark. The last is built with a counted size because
    // its null bytes would end an ordinary string at once; the 1 taken off is the null the
    // compiler adds.
    const std::string texts[] = {
        "[Other]\nkeep=this\n\n; a note\n[User]\nCallSign=JA1XYZ\nFreqSpan=146\n",
        // Saved as UTF-8 by an editor: bytes the ANSI code page reads as other characters.
        "; \xE7\x84\xA1\xE7\xB7\x9A\r\n[User]\r\nCallSign=\xCE\xA9\x81\r\nFreqSpan=146\r\n",
        std::string(kUtf16Text, sizeof kUtf16Text - 1),
    };
    // Each of the five folders is tried with each of the three texts, 15 runs, and every run has
    // fresh temporary folders so that no result carries over.
    for (const std::filesystem::path& name : folders) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(file_system::Utf8Of(name));
            TempDir plain;
            const std::string plain_path = plain.File("Vorlane.ini").string();
            plain.Write("Vorlane.ini", text);
            // The platform's own narrow calls make the expected file, with the same keys in the
            // same order as the WriteStrings below. No bytes are spelled out here, so the test
            // holds for the code page of the machine it runs on.
            WritePrivateProfileStringA("LastData", "FormLeft", "1500", plain_path.c_str());
            WritePrivateProfileStringA("LastData", "FormTop", "900", plain_path.c_str());

            TempDir dir;
            const std::filesystem::path folder = dir.Path() / name;
            std::filesystem::create_directories(folder);
            WriteBytes(folder / "Vorlane.ini", text);
            // PlatformProfile takes its path in UTF-8; the narrow string() of the path could not
            // carry names outside the ANSI code page.
            const auto profile =
                std::make_unique<PlatformProfile>(file_system::Utf8Of(folder) + "\\Vorlane.ini");
            // Read before the write, so the original text is what is tested. The fallback of 150
            // differs from the 146 in the file, so a file that is not found shows up as a failure.
            EXPECT_EQ(profile->GetInt("User", "FreqSpan", 150), 146);
            profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});

            // Compares the whole files byte for byte: the keys just written, and also the notes,
            // line ends and encoding of everything round them.
            EXPECT_EQ(ReadBytes(folder / "Vorlane.ini"), plain.Read("Vorlane.ini"));
            EXPECT_EQ(profile->GetInt("LastData", "FormTop", 0), 900);
            // Listed by name and not just counted, so a failure shows which copy was left.
            EXPECT_EQ(Names(folder), std::vector<std::string>{"Vorlane.ini"});
        }
    }
}

// The longest name the file system takes, so that the path passes MAX_PATH too.
TEST(PlatformProfile, AFileOfTheLongestNameIsReadAndWritten) {
    TempDir dir;
    // 251 letters and the 4 of ".ini" make 255, the most NTFS takes for one name. A name made by
    // adding anything to this one could not exist, so the copy beside it cannot be named that way.
    const std::string name = std::string(251, 'v') + ".ini";
    dir.Write(name, "[User]\r\nCallSign=K1ABC\r\n");
    const auto profile = std::make_unique<PlatformProfile>(dir.Path().string() + "\\" + name);
    EXPECT_EQ(profile->GetString("User", "CallSign", "QZ9X", 10), "K1ABC");
    profile->WriteStrings("LastData", {{"FormLeft", "1500"}, {"FormTop", "900"}});
    // The new section comes after the text that was there, which stays as it was.
    EXPECT_EQ(dir.Read(name),
              "[User]\r\nCallSign=K1ABC\r\n[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{name});
}

}  // namespace
}  // namespace vorlane::win32
