// SPDX-License-Identifier: GPL-3.0-or-later
// Where vorlane.exe keeps Vorlane.ini, and the file that holds it.
//
// A copy in a folder of its own (an unpacked zip) keeps the file beside itself. The installer
// puts the program under the Program Files folder, which an ordinary user cannot write, so an
// installed panel keeps the file in the user's roaming application data instead. In order, the
// first that applies:
//   1. Vorlane.ini beside the program, when it exists (what every copy did before);
//   2. %APPDATA%\Vorlane\Vorlane.ini, when the program lives under a Program Files folder (the
//      64-bit or the 32-bit one); the folder is made at the first write;
//   3. Vorlane.ini beside the program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/profile.h"
#include "windows/settings/platform_profile.h"

namespace vorlane::win32 {

// What the rule looks at, found by GatherSettingsFacts on the machine or written out by a test.
struct SettingsFacts {
    std::string program_directory;
    bool file_beside_program = false;
    std::vector<std::string> program_files;  // the Program Files folders of this machine
    std::string app_data;                    // %APPDATA%, the roaming application data folder
};

enum class SettingsReason { Existing, AppData, BesideProgram };

struct SettingsPlace {
    std::string path;
    SettingsReason reason;
};

SettingsPlace ChooseSettingsFile(const SettingsFacts& facts);

// Why the place was chosen, as `vorlane.exe --help` says it.
std::string_view DescribeReason(SettingsReason reason);

// Whether `path` is `folder` or lies inside it, letters compared without case as the file
// system does.
bool IsInFolder(std::string_view path, std::string_view folder);

// The facts about the program running from `program_directory`.
SettingsFacts GatherSettingsFacts(const std::string& program_directory);

// The folder of the running program, without a trailing backslash.
std::string RunningProgramDirectory();

// The settings file the panel opens: a PlatformProfile that makes its folder at the first write
// where asked (the application data folder), and notes why a write left the file as it was (a
// read-only file, a folder in its place, a full disk...) for one report at the close.
class SettingsFile final : public Profile {
  public:
    SettingsFile(std::string path, bool make_folder);

    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          std::size_t buffer_size) override;
    std::int32_t GetInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) override;
    void WriteStrings(std::string_view section, std::initializer_list<Entry> entries) override;
    std::string Path() const override { return file_.Path(); }

    // The line to say when the last write left the file as it was, naming the cause the system
    // gave; nothing when it was kept (or none was made).
    std::optional<std::string> UnkeptReport() const;

  private:
    PlatformProfile file_;
    bool make_folder_;
    std::error_code unkept_;  // why the last write was not kept
};

// The file at `place`, its folder made at the first write when it is the application data one.
std::unique_ptr<SettingsFile> OpenSettingsFile(const SettingsPlace& place);

}  // namespace vorlane::win32
