// SPDX-License-Identifier: GPL-3.0-or-later
// Profile (INI) files: the settings file's format, read and written as the platform does it.
//
// Profile is what the settings need from a profile file: a string, an integer and a write, each
// by section and key. On Windows the platform's own profile functions back it; elsewhere
// FileProfile, over the text engine (core/profile_text.h), gives the same results for the same
// file:
//   - section and key names compare without regard to letter case;
//   - blanks (space, tab) around names and values are trimmed, blanks inside a value kept;
//   - one matching pair of quotes around a value of two characters or more is removed;
//   - ';' and '#' start no comment; a line without '=' is a key without a value;
//   - the first of two equal keys wins, and only the first of two equal sections is searched;
//   - CRLF, LF and lone CR end lines alike; a UTF-8 byte-order mark before the first line is
//     skipped.
// A write changes only the line of its key, or adds one; every other byte of the file stays.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/profile_text.h"

namespace vorlane {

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

    // The file's full path in UTF-8, for reports to the user.
    virtual std::string Path() const = 0;
};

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
    std::optional<std::optional<std::string>> reading_;
    std::vector<ProfileKey> reading_keys_;
    std::vector<std::optional<std::string>> reading_values_;
};

}  // namespace vorlane
