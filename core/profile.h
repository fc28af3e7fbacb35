// SPDX-License-Identifier: GPL-3.0-or-later
// Profile (INI) files: the settings file's format, read and written as the platform does it.
//
// Profile is what the settings need from a profile file: a string, an integer and a write, each
// by section and key. On Windows the platform's own profile functions back it; elsewhere
// FileProfile, over the text engine below, gives the same results for the same file:
//   - section and key names compare without regard to letter case;
//   - blanks (space, tab) around names and values are trimmed, blanks inside a value kept;
//   - one matching pair of quotes around a value of two characters or more is removed;
//   - ';' and '#' start no comment; a line without '=' is a key without a value;
//   - the first of two equal keys wins, and only the first of two equal sections is searched;
//   - CRLF, LF and lone CR end lines alike; a UTF-8 byte-order mark before the first line is
//     skipped.
// A write changes only the line of its key, or adds one; every other byte of the file stays.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorlane {

// A key of a section, as the lookups name it.
struct ProfileKey {
    std::string_view section;
    std::string_view key;
};

class Profile {
  public:
    virtual ~Profile() = default;

    // The key's value, or `fallback` when the key, its section or the file is missing; cut to
    // buffer_size - 1 characters, as a buffer of buffer_size with its terminating NUL holds
    // (bytes of the ANSI code page on Windows, whole UTF-8 characters in FileProfile). A key
    // present with an empty value gives an empty text, not the fallback.
    virtual std::string GetString(std::string_view section, std::string_view key,
                                  std::string_view fallback, std::size_t buffer_size) = 0;

    // The integer that the key's value begins with (0 when it begins with none), as
    // profile_text::ParseInt reads it; `fallback` when the key is missing or its value is empty.
    virtual std::int32_t GetInt(std::string_view section, std::string_view key,
                                std::int32_t fallback) = 0;

    struct Entry {
        std::string_view key;
        std::string_view value;
    };

    // Sets each key of `section` to its value, in the order given, adding the keys, the section
    // and the file where missing, and puts the result in place as one replacement of the file:
    // a reader (or a crash) finds the old file or the new one, never one key changed without
    // the others. A file that already holds every value is not written at all. Anything at the
    // path that is not a regular file, and a read-only file, stays as it is. A write that fails
    // is not reported: the values are not kept.
    virtual void WriteStrings(std::string_view section, std::initializer_list<Entry> entries) = 0;

    // Runs `reads`, whose lookups may all be answered from one reading of the file, those of
    // `keys` from one pass over it, so that start-up reads a file of any size once; lookups
    // made afterwards go to the file again. By default each lookup reads as it always does.
    virtual void ReadTogether(std::span<const ProfileKey> keys,
                              const std::function<void()>& reads) {
        static_cast<void>(keys);
        reads();
    }

    // One key, as WriteStrings.
    void WriteString(std::string_view section, std::string_view key, std::string_view value) {
        WriteStrings(section, {{key, value}});
    }

    // The file's full path, for reports to the user.
    virtual std::string Path() const = 0;
};

// The profile text engine, on a whole file's contents.
namespace profile_text {

// The value of `key` in `section`, with blanks trimmed and one pair of quotes removed; nothing
// when the section or key is missing or the key has no '='.
std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view key);

// The value of each of `keys`, as Find gives it, from one pass over the text.
std::vector<std::optional<std::string>> FindAll(std::string_view text,
                                                std::span<const ProfileKey> keys);

// `text` with `key` of `section` set to `value`: the key's line rewritten as key=value in its
// own spelling, or a new line after the section's last line, or a new section at the end.
// Every other byte stays; a value that the key already holds leaves the text as it is.
std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value);

// Sets `key` of `section` in `text` as Set does; false, and `text` as it was, when the key
// already holds the value.
bool SetIn(std::string& text, std::string_view section, std::string_view key,
           std::string_view value);

// The integer that a value begins with, as the platform's integer reader reads it: after
// characters up to the blank (controls, space, tab) and one sign, digits in base 10, or after
// "0x" in base 16, "0o" in base 8, "0b" in base 2 (the prefixes in small letters only, as the
// platform has them; the sign goes before the prefix, so "-0x10" is -16). 0 when no digit of
// the base follows. A number beyond 32 bits reads as the nearest 32-bit limit ("0xFFFFFFFF" is
// 2147483647), where the platform would keep its low 32 bits.
std::int32_t ParseInt(std::string_view value);

// `text` cut to at most `count` UTF-8 characters, never inside one: a byte that continues a
// character (10xxxxxx) goes with the character it follows.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

}  // namespace profile_text

// The new files that replace a profile file: written beside it under a name of their own, so
// that one left by a process that was killed mid-write can be told from every other file and
// removed at a later write.
namespace replacement {

// "Vorlane.ini.new-PID-UNIQUE" for the file "Vorlane.ini".
std::string Name(std::string_view file_name, std::uint32_t pid, std::uint32_t unique);

// For a name that Name gave for `file_name`: the pid in it. An earlier form of the name,
// "Vorlane.ini.new-NUMBER", tells no pid: 0. Nothing for any other name.
std::optional<std::uint32_t> MakerOf(std::string_view candidate, std::string_view file_name);

// A new file this old is left over whoever made it: a write takes milliseconds.
inline constexpr std::chrono::minutes kStaleAge{10};

// Removes the new files for `file_name` in `folder` that no write is making any more: those
// whose maker has ended, and those older than kStaleAge. Only regular files of those names.
void RemoveStale(const std::string& folder, std::string_view file_name);

}  // namespace replacement

// A profile file read and written by the text engine. Nothing is cached beyond ReadTogether:
// every other call goes to the file. Anything at the path that is not a regular file (a directory,
// a FIFO, a device, a link to nothing) reads as no file. A write puts the new text into a new file
// beside it, flushed to the disk, and renames that into place; a link stays a link, the new text
// replacing the file it names, or creating it when it names nothing.
class FileProfile final : public Profile {
  public:
    explicit FileProfile(std::string path);

    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          std::size_t buffer_size) override;
    std::int32_t GetInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) override;
    void WriteStrings(std::string_view section, std::initializer_list<Entry> entries) override;
    void ReadTogether(std::span<const ProfileKey> keys,
                      const std::function<void()>& reads) override;
    std::string Path() const override { return path_; }

    // WriteStrings, telling why the file was left as it was (core/file_error.h); nothing when
    // the file holds the values afterwards.
    std::error_code Write(std::string_view section, std::initializer_list<Entry> entries);

  private:
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    std::string path_;
    // Inside ReadTogether: the one reading of the file, which may be of no file, and the
    // values of the keys it was given.
    std::optional<std::optional<std::string>> held_;
    std::vector<ProfileKey> held_keys_;
    std::vector<std::optional<std::string>> held_values_;
};

}  // namespace vorlane
