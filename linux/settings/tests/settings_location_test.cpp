// SPDX-License-Identifier: GPL-3.0-or-later
// Where the panel on Linux keeps Vorlane.ini: the rule over written-out facts, the facts found
// on this machine, and the file that makes its folder at the first write and notes a position
// it could not keep.
#include "linux/settings/settings_location.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

#include "core/settings.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

using test::TempDir;

// Checks three things: which path ChooseSettingsFile picks from given facts, which facts
// GatherSettingsFacts finds on a real machine, and what a SettingsFile does to the disk when a
// position is written. The rule is tested as a table of SettingsFacts built by hand, so it needs
// no files. The gathering tests set environment variables through ScopedEnv and look at the
// running test program. The file tests work in a TempDir, writing through a Settings object over
// the SettingsFile and then asking that file for its report. Failing writes are made in a forked
// child, which sends its report back through a pipe, so that a changed user or mount ends with the
// child.
struct RuleCase {
    const char* what;
    SettingsFacts facts;
    const char* path;
    SettingsReason reason;
};

// The option is left unset here, so the --settings rule cannot apply until WithOption adds one.
// The program's folder is the same in each row, which is why a result beside the program is
// /opt/vorlane/bin/Vorlane.ini.
SettingsFacts Facts(bool installed, bool file_beside, bool writable, std::string config_home = "",
                    std::string home = "/home/op") {
    SettingsFacts facts;
    facts.program_directory = "/opt/vorlane/bin";
    facts.installed = installed;
    facts.file_beside_program = file_beside;
    facts.program_directory_writable = writable;
    facts.config_home = std::move(config_home);
    facts.home = std::move(home);
    return facts;
}

// Takes the facts by value and returns the changed copy, so a call can wrap Facts(...) inside a
// table row.
SettingsFacts WithOption(SettingsFacts facts, std::string option) {
    facts.option = std::move(option);
    return facts;
}

TEST(SettingsLocation, TheFirstRuleThatAppliesChoosesTheFile) {
    using enum SettingsReason;
    // Some rows share their facts but for one, which pins the order of the rules: Facts(true,
    // true, false) gives Existing by itself and Option once --settings is added. The relative
    // "cfg" must give the path under /home/op, not "cfg/vorlane/Vorlane.ini".
    const RuleCase cases[] = {
        {"a copy in a writable folder of its own", Facts(false, false, true),
         "/opt/vorlane/bin/Vorlane.ini", BesideProgram},
        {"installed", Facts(true, false, false), "/home/op/.config/vorlane/Vorlane.ini",
         ConfigFolder},
        {"installed, the user may write there (root in /usr/bin)", Facts(true, false, true),
         "/home/op/.config/vorlane/Vorlane.ini", ConfigFolder},
        {"in a read-only folder, not installed", Facts(false, false, false),
         "/home/op/.config/vorlane/Vorlane.ini", ConfigFolder},
        {"installed, with a file beside it from before", Facts(true, true, false),
         "/opt/vorlane/bin/Vorlane.ini", Existing},
        {"a copy with its file", Facts(false, true, true), "/opt/vorlane/bin/Vorlane.ini",
         Existing},
        {"XDG_CONFIG_HOME set", Facts(true, false, false, "/cfg"), "/cfg/vorlane/Vorlane.ini",
         ConfigFolder},
        {"XDG_CONFIG_HOME relative: ignored", Facts(true, false, false, "cfg"),
         "/home/op/.config/vorlane/Vorlane.ini", ConfigFolder},
        {"no home at all: beside the program, nowhere better", Facts(true, false, false, "", ""),
         "/opt/vorlane/bin/Vorlane.ini", BesideProgram},
        {"--settings over a file beside the program",
         WithOption(Facts(true, true, false), "/tmp/other.ini"), "/tmp/other.ini", Option},
        {"--settings in a writable copy", WithOption(Facts(false, false, true), "/tmp/x.ini"),
         "/tmp/x.ini", Option},
    };
    for (const RuleCase& c : cases) {
        // The reason is checked as well as the path, since two reasons can give one path:
        // /opt/vorlane/bin/Vorlane.ini comes from both Existing and BesideProgram.
        const SettingsPlace place = ChooseSettingsFile(c.facts);
        EXPECT_EQ(place.path, c.path) << c.what;
        EXPECT_EQ(place.reason, c.reason) << c.what;
    }
}

// Sets an environment variable for the test's length.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the variable is changed, because the
        // pointer from getenv may not survive setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was not set before is removed again rather than set to an empty text, so
    // later tests see the environment as it was.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set, which is different from holding an empty string.
    std::optional<std::string> old_;
};

TEST(SettingsLocation, LookAroundFindsTheRunningProgramAndItsFolder) {
    const ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/cfg");
    const ScopedEnv home("HOME", "/home/tester");
    const std::string here = RunningProgramDirectory();
    // An assertion that ends the test, because the checks below use this program file as the mark
    // and would mean nothing if it were not in the folder.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(here) / "linux_settings_tests"));

    // The program counts as installed where the install's mark lies at its path from the
    // program's folder: here, the test program itself stands in for the mark.
    const SettingsFacts installed_here = GatherSettingsFacts(std::nullopt, "linux_settings_tests");
    EXPECT_TRUE(installed_here.installed);
    EXPECT_EQ(installed_here.program_directory, here);
    EXPECT_EQ(installed_here.config_home, "/somewhere/cfg");
    EXPECT_EQ(installed_here.home, "/home/tester");
    EXPECT_FALSE(installed_here.option);

    // The folder's own name lets the mark's path climb out and come back. For a program in
    // /b/tests the path is "../tests/linux_settings_tests", which shows that a mark is found
    // through "..", as the real one under ../share is.
    const std::string folder = std::filesystem::path(here).filename().string();
    EXPECT_TRUE(
        GatherSettingsFacts(std::nullopt, "../" + folder + "/linux_settings_tests").installed);
    // No mark, a folder in the mark's place, or no mark named: a copy of its own.
    EXPECT_FALSE(
        GatherSettingsFacts(std::nullopt, "../share/applications/org.vorlane.Vorlane.desktop")
            .installed);
    // This path leads to the program's own folder, which does exist, so existence alone must not
    // make a program count as installed.
    EXPECT_FALSE(GatherSettingsFacts(std::nullopt, "../" + folder).installed);
    EXPECT_FALSE(GatherSettingsFacts(std::nullopt, "").installed);
}

TEST(SettingsLocation, ARelativeSettingsOptionIsTakenFromTheCurrentFolder) {
    // The option must come back absolute and with "sub/.." folded away, so "sub/../mine.ini"
    // becomes mine.ini in the current folder. An option left empty would compare unequal to that
    // string and fail too.
    const SettingsFacts facts = GatherSettingsFacts(std::string("sub/../mine.ini"), "");
    EXPECT_EQ(facts.option, (std::filesystem::current_path() / "mine.ini").string());
}

TEST(SettingsLocation, WithoutHomeTheUsersFolderComesFromThePasswordDatabase) {
    // A null value makes ScopedEnv remove HOME, so the home folder has to come from somewhere
    // other than the environment.
    const ScopedEnv home("HOME", nullptr);
    EXPECT_FALSE(GatherSettingsFacts(std::nullopt, "").home.empty());
}

TEST(SettingsFile, TheConfigurationFolderIsMadeAtTheFirstWriteOnly) {
    TempDir dir;
    // Two levels, cfg and vorlane, are missing, so the write has to make the parent folder as well
    // as the last one.
    const std::filesystem::path file = dir.Path() / "cfg" / "vorlane" / "Vorlane.ini";
    auto settings = OpenSettingsFile({file.string(), SettingsReason::ConfigFolder});

    Settings reader(*settings);
    // With no file to read, the call sign is the built-in one. The read comes before any write so
    // that the next check can tell a folder made by reading from one made by writing.
    EXPECT_EQ(reader.ReadCallSign(), "QZ9X");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "cfg")) << "made by a read";

    reader.WritePosition(1500, 900);
    // The whole text is compared: a new file gets its section heading, "\n" line ends, and whole
    // numbers without a decimal point.
    EXPECT_EQ(dir.Read("cfg/vorlane/Vorlane.ini"), "[LastData]\nFormLeft=1500\nFormTop=900\n");
    // The mask keeps only the read, write and execute bits, so a set-group-ID bit taken from the
    // parent folder cannot upset the comparison. What remains must be 0700, the owner's alone.
    EXPECT_EQ(
        std::filesystem::status(dir.Path() / "cfg").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    EXPECT_FALSE(settings->UnkeptReport());
}

// The reason given is Option, not ConfigFolder, so the missing folder stays missing and the write
// must be reported as not kept.
TEST(SettingsFile, AFileNamedOutrightGetsNoFolderMade) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "missing" / "mine.ini";
    auto settings = OpenSettingsFile({file.string(), SettingsReason::Option});
    // The Settings object is a temporary that ends with this statement; the outcome of the write
    // is held by the SettingsFile, which is asked below.
    Settings(*settings).WritePosition(1500, 900);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    // Ends the test when there is no report, since the next line dereferences it.
    ASSERT_TRUE(settings->UnkeptReport());
    EXPECT_NE(settings->UnkeptReport()->find(file.string()), std::string::npos);
}

// Each way a position is not kept, made for real on this machine, and the cause the report
// names. Each runs in a child process of its own, which may take another user's id, or mount a
// small file system in a mount namespace of its own that goes when the child ends.
namespace fs = std::filesystem;

// It has no [LastData] section, so writing a position always calls for a change to the file, and
// an unchanged text afterwards shows that the write left it alone.
constexpr const char* kKept = "[User]\nCallSign=KEPT\n";

// A file system of 64 KiB at `folder`, seen by this process only; false where none can be made.
bool MountSmallFileSystem(const fs::path& folder) {
    fs::create_directory(folder);
    // The order matters: first a mount namespace of its own, then every mount in it made private,
    // and only then the new mount. With shared mounts, the new one would otherwise spread back to
    // the namespace outside. A step that fails stops the chain, and the case is passed over.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Drops to an unprivileged user, where this process may write anything.
bool BecomeNobody() {
    constexpr uid_t kNobody = 65534;
    // A process that is not root is already bound by file permissions, so it counts as done. For
    // root, the group is changed before the user, because after setuid the process no longer has
    // the right to change its group.
    return ::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

struct UnkeptCase {
    const char* what;
    const char* file;  // in the case's folder
    // Also decides whether the write may make the missing folder: OpenSettingsFile does so for
    // ConfigFolder.
    SettingsReason reason;
    // Makes the case in the folder; false where this machine cannot.
    std::function<bool(const fs::path& dir)> make;
    // The exact words expected between the parentheses of the report.
    const char* cause;
};

// The stream is a temporary, closed at the end of its statement, so the text is in the file before
// the next step changes permissions or mounts. The result is true so that the call can stand in a
// chain of conditions.
bool WriteKept(const fs::path& file) {
    std::ofstream(file) << kKept;
    return true;
}

// Each `make` starts from an empty folder and must leave the case ready for a write to `file`. Any
// step that takes rights away from the process or the folder comes after the files are in place.
const UnkeptCase kUnkeptCases[] = {
    {"a folder named Vorlane.ini", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) { return fs::create_directory(dir / "Vorlane.ini"); },
     "it is a folder, not a regular file"},
    {"a FIFO", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) { return ::mkfifo((dir / "Vorlane.ini").c_str(), 0644) == 0; },
     "it is a FIFO (a named pipe), not a regular file"},
    {"a socket", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         // Zeroed because path.copy adds no terminating null; the bytes after the copied path
         // supply it.
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = (dir / "Vorlane.ini").string();
         // Room is kept for the terminating null: with the 108 bytes that Linux gives sun_path, a
         // path of 107 fits and one of 108 is refused.
         if (path.size() >= sizeof address.sun_path) return false;
         path.copy(address.sun_path, path.size());
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Binding is what creates the socket's entry in the folder, and the entry stays after the
         // descriptor is closed.
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
     },
     "it is a socket, not a regular file"},
    {"a link to /dev/zero", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         fs::create_symlink("/dev/zero", dir / "Vorlane.ini");
         return true;
     },
     "it is a device, not a regular file"},
    {"links in a loop", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         // A link can be made before its target exists, so the first points at a name that the
         // second then fills with a link back to it.
         fs::create_symlink("other.ini", dir / "Vorlane.ini");
         fs::create_symlink("Vorlane.ini", dir / "other.ini");
         return true;
     },
     "its links go round in a loop, or too many deep"},
    {"a link to nothing, into a missing folder", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         // A relative target is resolved from the link's own folder, so this leads into
         // dir/missing, which is not made.
         fs::create_symlink("missing/Vorlane.ini", dir / "Vorlane.ini");
         return true;
     },
     "the folder it goes in does not exist"},
    {"a file named outright, in a missing folder", "missing/mine.ini", SettingsReason::Option,
     [](const fs::path&) { return true; }, "the folder it goes in does not exist"},
    {"a file where the configuration folder should be", "cfg/vorlane/Vorlane.ini",
     SettingsReason::ConfigFolder,
     [](const fs::path& dir) {
         // The folder cfg is real but the name vorlane in it is taken by a plain file, so the
         // configuration folder cannot be made there even though this reason asks for it.
         fs::create_directory(dir / "cfg");
         std::ofstream(dir / "cfg" / "vorlane") << "not a folder";
         return true;
     },
     "a part of its path is not a folder"},
    {"a read-only file, for root too", "Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         // The process keeps its user here. Root is not stopped by mode bits when it opens a file,
         // so the expected cause has to come from the file's mode itself.
         WriteKept(dir / "Vorlane.ini");
         fs::permissions(dir / "Vorlane.ini",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
     },
     "the file is read-only"},
    {"a folder the user may not write", "locked/Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         // The file is written while the folder still allows it. The user is changed last, because
         // an unprivileged one could not prepare a folder that belongs to root.
         fs::create_directory(dir / "locked");
         WriteKept(dir / "locked" / "Vorlane.ini");
         fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
         return BecomeNobody();
     },
     "permission denied"},
    {"a configuration folder the user may not make", "locked/vorlane/Vorlane.ini",
     SettingsReason::ConfigFolder,
     [](const fs::path& dir) {
         // Nothing is put in this folder: the write has to fail at making "vorlane" inside it, not
         // at the file.
         fs::create_directory(dir / "locked");
         fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
         return BecomeNobody();
     },
     "permission denied"},
    {"a read-only file system", "small/Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         // The file goes in before the remount, which then turns the same mount read-only with the
         // file in it.
         return MountSmallFileSystem(dir / "small") && WriteKept(dir / "small" / "Vorlane.ini") &&
                ::mount(nullptr, (dir / "small").c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0;
     },
     "the file system is read-only"},
    {"a full disk", "small/Vorlane.ini", SettingsReason::Existing,
     [](const fs::path& dir) {
         if (!MountSmallFileSystem(dir / "small")) return false;
         // Written before the filler, so the file has its full text when the space runs out.
         WriteKept(dir / "small" / "Vorlane.ini");
         std::ofstream filler(dir / "small" / "filler");
         const std::string block(4096, 'x');
         // The blocks come to 64 x 4096 = 256 KiB, four times the file system's size, so the loop
         // ends by a failed write and not by its count. Each block is flushed so that the failure
         // shows in the stream at once.
         for (int i = 0; i < 64 && filler; ++i) {
             filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
         }
         return true;
     },
     "no space is left on the disk"},
};

// Every entry under `dir`, its kind and what it holds, links not followed.
std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> contents;
    std::error_code error;
    // The error_code forms are used so that a folder that cannot be read ends the walk instead of
    // throwing.
    for (auto entry = fs::recursive_directory_iterator(dir, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // Makes the map entry even if nothing is put in it, so an empty file that appears or
        // vanishes still changes the map.
        std::string& held = contents[entry->path().string()];
        // Asked first because is_regular_file looks through a link at its target, and the cases
        // include looped and dangling links.
        if (entry->is_symlink()) {
            held = "link to " + fs::read_symlink(entry->path()).string();
        } else if (entry->is_regular_file()) {
            std::ifstream in(entry->path(), std::ios::binary);
            held.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            // Only the kind is noted for the rest. Opening a FIFO to read it, for one, would block
            // with no writer at the other end.
            held = "kind " + std::to_string(static_cast<int>(entry->status().type()));
        }
    }
    return contents;
}

// In a child process: makes the case, writes a position, and gives what the panel would say
// and whether everything in the folder stayed as it was; "cannot be made here" where the case
// cannot be made.
std::string ReportInChild(const UnkeptCase& c, const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string said = "cannot be made here";
        if (c.make(dir)) {
            // Taken after the case is made and before the write, so that only what the write does
            // can show as a difference.
            const auto before = Contents(dir);
            auto settings = OpenSettingsFile({(dir / c.file).string(), c.reason});
            Settings(*settings).WritePosition(1500, 900);
            said = settings->UnkeptReport().value_or("nothing said");
            // The added words make the text differ from the expected report, so a changed folder
            // fails the comparison in the parent.
            if (Contents(dir) != before) said += "; but the folder changed";
        }
        // The child leaves by _exit just after this, so it runs none of the destructors copied
        // from the parent, and the caller's TempDir is not removed from under it.
        const ssize_t written = ::write(out[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    // The loop ends when read returns 0, which happens once the child has gone. The parent closed
    // its own writing end first; with that open, the end would not come.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

TEST(SettingsFile, APositionNotKeptIsReportedWithTheCauseTheSystemGave) {
    for (const UnkeptCase& c : kUnkeptCases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since many of them use the same file name.
        TempDir dir;
        const std::string said = ReportInChild(c, dir.Path());
        // A case that needs rights this process lacks, such as mounting, is named on stderr and
        // passed over instead of failing.
        if (said == "cannot be made here") {
            std::cerr << "not made on this machine: " << c.what << "\n";
            continue;
        }
        // The full sentence is compared, so the path, the cause and the absence of any added words
        // are checked together.
        EXPECT_EQ(said, "vorlane: the window's position is not kept: cannot write " +
                            (dir.Path() / c.file).string() + " (" + c.cause +
                            "); the file is left as it was");
    }
}

TEST(SettingsFile, APositionTheFileHoldsAlreadyIsKept) {
    TempDir dir;
    dir.Write("Vorlane.ini", "[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n");
    auto settings = OpenSettingsFile({dir.File("Vorlane.ini").string(), SettingsReason::Existing});
    // These are the values the file holds already, so there is nothing to change and nothing to
    // report.
    Settings(*settings).WritePosition(1500, 900);
    EXPECT_FALSE(settings->UnkeptReport());
    Settings(*settings).WritePosition(-300, 1065.5F);
    EXPECT_FALSE(settings->UnkeptReport());
    // The rewritten lines keep the file's "\r\n" ends, unlike a new file's "\n". A whole number is
    // written without a decimal point and 1065.5 with its fraction.
    EXPECT_EQ(dir.Read("Vorlane.ini"), "[LastData]\r\nFormLeft=-300\r\nFormTop=1065.5\r\n");
}

}  // namespace
}  // namespace vorlane
