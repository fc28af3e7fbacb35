// SPDX-License-Identifier: GPL-3.0-or-later
// Where vorlane.exe keeps Vorlane.ini: the rule over written-out facts, the folder test, the
// facts of this machine, the folder made at the first write, and the report of a write that was
// not kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings.h"
#include "tests/support/support.h"
#include "windows/settings/settings_location.h"
#include "windows/win32/win32.h"

namespace vorlane::win32 {
namespace {

using vorlane::test::TempDir;

TEST(SettingsLocation, TheFirstRuleThatAppliesChoosesTheFile) {
    const std::vector<std::string> program_files = {"C:\\Program Files", "C:\\Program Files (x86)"};
    const std::string app_data = "C:\\Users\\op\\AppData\\Roaming";
    struct Case {
        const char* program_directory;
        bool file_beside_program;
        std::string app_data;
        const char* path;
        SettingsReason reason;
    };
    const Case cases[] = {
        // A file beside the program wins, installed or not.
        {"C:\\Program Files\\Vorlane", true, app_data, "C:\\Program Files\\Vorlane\\Vorlane.ini",
         SettingsReason::Existing},
        {"D:\\Ham\\Vorlane", true, app_data, "D:\\Ham\\Vorlane\\Vorlane.ini",
         SettingsReason::Existing},
        // Installed under either Program Files folder, in any case of letters.
        {"C:\\Program Files\\Vorlane", false, app_data,
         "C:\\Users\\op\\AppData\\Roaming\\Vorlane\\Vorlane.ini", SettingsReason::AppData},
        {"c:\\PROGRAM FILES (X86)\\Vorlane", false, app_data,
         "C:\\Users\\op\\AppData\\Roaming\\Vorlane\\Vorlane.ini", SettingsReason::AppData},
        // A copy elsewhere, and one in a folder whose name only begins like Program Files.
        {"D:\\Ham\\Vorlane", false, app_data, "D:\\Ham\\Vorlane\\Vorlane.ini",
         SettingsReason::BesideProgram},
        {"C:\\Program Files Old\\Vorlane", false, app_data,
         "C:\\Program Files Old\\Vorlane\\Vorlane.ini", SettingsReason::BesideProgram},
        // No application data folder known: beside the program all the same.
        {"C:\\Program Files\\Vorlane", false, "", "C:\\Program Files\\Vorlane\\Vorlane.ini",
         SettingsReason::BesideProgram},
    };
    for (const Case& c : cases) {
        const SettingsPlace place = ChooseSettingsFile(
            {c.program_directory, c.file_beside_program, program_files, c.app_data});
        EXPECT_EQ(place.path, c.path) << c.program_directory;
        EXPECT_EQ(place.reason, c.reason) << c.program_directory;
    }
}

TEST(SettingsLocation, AFolderHoldsItselfAndWhatLiesBelowIt) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"C:\\Program Files", "C:\\Program Files", true},
        {"C:\\Program Files\\Vorlane", "C:\\Program Files", true},
        {"C:\\Program Files\\Vorlane", "C:\\Program Files\\", true},
        {"c:\\program files\\vorlane", "C:\\Program Files", true},
        {"C:\\Program Files (x86)\\Vorlane", "C:\\Program Files", false},
        {"C:\\Program", "C:\\Program Files", false},
        {"C:\\Program Files", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

TEST(SettingsLocation, ThisProgramRunsFromACopyOfItsOwn) {
    const SettingsFacts facts = GatherSettingsFacts(RunningProgramDirectory());
    EXPECT_FALSE(facts.program_files.empty());
    EXPECT_FALSE(facts.app_data.empty());
    EXPECT_EQ(ChooseSettingsFile(facts).reason, SettingsReason::BesideProgram)
        << facts.program_directory;
}

TEST(SettingsLocation, TheApplicationDataFolderIsMadeAtTheFirstWriteOnly) {
    TempDir dir;
    const std::string path = (dir.Path() / "Vorlane" / "Vorlane.ini").string();
    SettingsFile made(path, true);
    EXPECT_EQ(made.GetInt("LastData", "FormLeft", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Vorlane"));
    made.WriteStrings("LastData", {{"FormLeft", "1065"}, {"FormTop", "2430"}});
    EXPECT_EQ(dir.Read("Vorlane\\Vorlane.ini"), "[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");

    // Without the folder asked for, a missing folder stays missing.
    const std::string elsewhere = (dir.Path() / "Other" / "Vorlane.ini").string();
    SettingsFile(elsewhere, false).WriteStrings("LastData", {{"FormLeft", "1"}});
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Other"));
}

TEST(SettingsLocation, RunningProgramDirectoryHoldsThisProgram) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(RunningProgramDirectory()) /
                                        "windows_profile_tests.exe"));
}

// Each way a position is not kept, made in a fresh folder, and the cause the report names: the
// same line as on Linux.
TEST(SettingsFile, APositionNotKeptIsReportedWithTheCauseTheSystemGave) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* file;  // in the case's folder
        void (*make)(const TempDir& dir);
        const char* cause;
    };
    const Case cases[] = {
        {"a folder named Vorlane.ini", "Vorlane.ini",
         [](const TempDir& dir) { fs::create_directory(dir.File("Vorlane.ini")); },
         "it is a folder, not a regular file"},
        {"a read-only file", "Vorlane.ini",
         [](const TempDir& dir) {
             dir.Write("Vorlane.ini", "[User]\r\nCallSign=KEPT\r\n");
             SetFileAttributesW(dir.File("Vorlane.ini").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "the file is read-only"},
        {"a file in a missing folder", "missing\\Vorlane.ini", [](const TempDir&) {},
         "the folder it goes in does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const std::string path = (dir.Path() / c.file).string();
        SettingsFile settings(path, false);
        Settings(settings).WritePosition(1500, 900);
        EXPECT_EQ(settings.UnkeptReport(),
                  "vorlane: the window's position is not kept: cannot write " + path + " (" +
                      c.cause + "); the file is left as it was");
        SetFileAttributesW((dir.Path() / c.file).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(SettingsFile, AKeptPositionIsNotReported) {
    TempDir dir;
    dir.Write("Vorlane.ini", "[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n");
    const std::unique_ptr<SettingsFile> settings =
        OpenSettingsFile({(dir.Path() / "Vorlane.ini").string(), SettingsReason::BesideProgram});
    Settings(*settings).WritePosition(1500, 900);
    EXPECT_FALSE(settings->UnkeptReport()) << "the file holds it already";
    Settings(*settings).WritePosition(-300, 1065.5F);
    EXPECT_FALSE(settings->UnkeptReport());
    EXPECT_EQ(dir.Read("Vorlane.ini"), "[LastData]\r\nFormLeft=-300\r\nFormTop=1065.5\r\n");
}

}  // namespace
}  // namespace vorlane::win32
