// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and changing the text of a profile (INI) file, as core/profile.h describes its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// A key of a section, as the lookups name it.
struct ProfileKey {
    std::string_view section;
    std::string_view key;
};

// The profile text engine, on a whole file's contents.
namespace profile_text {

// Whether two section or key names are the same, without regard to letter case.
bool SameName(std::string_view a, std::string_view b);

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

}  // namespace vorlane
