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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

class Profile {
  public:
    virtual ~Profile() = default;

    // The key's value, or `fallback` when the key, its section or the file is missing; cut to
    // buffer_size - 1 characters, as a buffer of buffer_size with its terminating NUL holds.
    // A key present with an empty value gives an empty text, not the fallback.
    virtual std::string GetString(std::string_view section, std::string_view key,
                                  std::string_view fallback, std::size_t buffer_size) = 0;

    // The decimal integer that the key's value begins with (0 when it begins with none), held
    // at the nearest 32-bit limit when the number lies beyond; `fallback` when the key is
    // missing or its value is empty.
    virtual std::int32_t GetInt(std::string_view section, std::string_view key,
                                std::int32_t fallback) = 0;

    // Sets the key's value, adding the key, its section and the file where missing. The file
    // is never left half-written. A write that fails is not reported: the value is not kept.
    virtual void WriteString(std::string_view section, std::string_view key,
                             std::string_view value) = 0;

    // The file's full path, for reports to the user.
    virtual std::string Path() const = 0;
};

// The profile text engine, on a whole file's contents.
namespace profile_text {

// The value of `key` in `section`, with blanks trimmed and one pair of quotes removed; nothing
// when the section or key is missing or the key has no '='.
std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view key);

// `text` with `key` of `section` set to `value`: the key's line rewritten as key=value in its
// own spelling, or a new line after the section's last line, or a new section at the end.
// Every other byte stays; a value that the key already holds leaves the text as it is.
std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value);

// The integer reading of a value, as Profile::GetInt describes it.
std::int32_t ParseInt(std::string_view value);

}  // namespace profile_text

// A profile file read and written by the text engine. Nothing is cached: every call goes to the
// file. A write puts the new text into a file beside it and renames that into place.
class FileProfile final : public Profile {
  public:
    explicit FileProfile(std::string path);

    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback,
                          std::size_t buffer_size) override;
    std::int32_t GetInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) override;
    void WriteString(std::string_view section, std::string_view key,
                     std::string_view value) override;
    std::string Path() const override { return path_; }

  private:
    std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

    std::string path_;
};

}  // namespace vorlane
