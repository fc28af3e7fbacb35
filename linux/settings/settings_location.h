// SPDX-License-Identifier: GPL-3.0-or-later
// Where the panel on Linux keeps Vorlane.ini, and the file that holds it.
//
// A copy of the panel in a folder of its own keeps the file beside itself, as the Windows build
// always does. An installed panel cannot write there, so it keeps the file in the user's
// configuration folder instead. In order, the first that applies:
//   1. the file named with --settings;
//   2. Vorlane.ini beside the program, when it exists (what every copy did before);
//   3. $XDG_CONFIG_HOME/vorlane/Vorlane.ini (by default ~/.config/vorlane/), when the program
//      runs from a folder that an install put it in (under any prefix: /usr, /usr/local,
//      ~/.local...), or from a folder the user cannot write;
//   4. Vorlane.ini beside the program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/profile.h"

namespace vorlane {

// What the rule looks at, found by GatherSettingsFacts on the machine or written out by a test.
struct SettingsFacts {
    std::optional<std::string> option;  // --settings FILE
    std::string program_directory;
    bool installed = false;            // the program runs from an install's bin folder
    bool file_beside_program = false;  // program_directory holds a Vorlane.ini
    bool program_directory_writable = false;
    std::string config_home;  // $XDG_CONFIG_HOME; used only when it is an absolute path
    std::string home;         // $HOME, or the user's home folder from the password database
};

enum class SettingsReason { Option, Existing, ConfigFolder, BesideProgram };

struct SettingsPlace {
    std::string path;
    SettingsReason reason;
};

SettingsPlace ChooseSettingsFile(const SettingsFacts& facts);

// Why the place was chosen, as `vorlane --help` says it.
std::string_view DescribeReason(SettingsReason reason);

// The facts about the program running now. `installed_mark` is the path, from the program's
// folder, of a file that every install puts there besides the program (the desktop entry, at
// ../share/applications/ under the same prefix), so that an install under any prefix is known as
// one, and a copy of the program elsewhere is not.
SettingsFacts GatherSettingsFacts(std::optional<std::string> option,
                                  std::string_view installed_mark);

// The folder of the running program, from /proc/self/exe.
std::string RunningProgramDirectory();

// The settings file the panel opens: a FileProfile that makes its folder at the first write
// where asked (the configuration folder), and notes why a write left the file as it was (a
// read-only file or folder, a full disk, a folder in its place...) for one report at the close.
class SettingsFile final : public Profile {
  public:
    SettingsFile(std::string path, bool make_folder);

    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          std::size_t buffer_size) override;
    std::int32_t GetInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) override;
    void WriteStrings(std::string_view section, std::initializer_list<Entry> entries) override;
    void ReadTogether(std::span<const ProfileKey> keys,
                      const std::function<void()>& reads) override {
        file_.ReadTogether(keys, reads);
    }
    std::string Path() const override { return file_.Path(); }

    // The line to say when the last write left the file as it was, naming the cause the system
    // gave; nothing when it was kept (or none was made).
    std::optional<std::string> UnkeptReport() const;

  private:
    FileProfile file_;
    bool make_folder_;
    std::error_code unkept_;  // why the last write was not kept
};

// The file at `place`, its folder made at the first write when it is the configuration folder.
std::unique_ptr<SettingsFile> OpenSettingsFile(const SettingsPlace& place);

}  // namespace vorlane
