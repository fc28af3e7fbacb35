// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a settings file's text: every lookup and every integer read ends without a fault,
// a value found is text of the file and of one line, one pass for several keys finds what a
// search for each finds, the integer read agrees with a plain reading of the same digits, and a
// cut to whole characters is a prefix that splits none.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/profile_text.h"

namespace {

using vorlane::profile_text::Find;
using vorlane::profile_text::FindAll;
using vorlane::profile_text::FirstCharacters;
using vorlane::profile_text::ParseInt;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// The integer that `value` begins with, after blanks and controls, one sign and a prefix of the
// base, held at the 32-bit limits: the digits are counted, not accumulated, so no intermediate
// can overflow, and from_chars reads them in their base.
std::int32_t PlainReading(std::string_view value) {
    std::size_t pos = 0;
    while (pos < value.size() && static_cast<unsigned char>(value[pos]) <= ' ') ++pos;
    if (pos == value.size()) return 0;
    const bool negative = value[pos] == '-';
    if (value[pos] == '+' || value[pos] == '-') ++pos;
    int base = 10;
    const std::string_view rest = value.substr(pos);
    if (rest.size() >= 2 && rest[0] == '0') {
        base = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : rest[1] == 'b' ? 2 : 10;
        if (base != 10) pos += 2;
    }
    const auto is_digit = [base](char c) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                                   : 99;
        return digit < base;
    };
    const std::size_t first = pos;
    while (pos < value.size() && is_digit(value[pos])) ++pos;
    std::string_view digits = value.substr(first, pos - first);
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    using Limits = std::numeric_limits<std::int32_t>;
    if (digits.size() > 32) return negative ? Limits::min() : Limits::max();
    std::int64_t magnitude = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base).ec ==
        std::errc::result_out_of_range) {
        magnitude = std::numeric_limits<std::int64_t>::max();  // beyond 64 bits, so beyond 32
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > Limits::max()) return Limits::max();
    if (signed_value < Limits::min()) return Limits::min();
    return static_cast<std::int32_t>(signed_value);
}

struct Key {
    std::string_view section;
    std::string_view key;
};

constexpr Key kKeys[] = {
    {"User", "CallSign"},
    {"User", "FreqSpan"},
    {"User", "FreqScroll"},
    {"LastData", "FormLeft"},
    {"LastData", "FormTop"},
    {"s", "k"},
    {"", ""},
    {"a]b", ";k"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const Key& k : kKeys) {
        const std::optional<std::string> value = Find(text, k.section, k.key);
        if (!value) continue;
        Require(value->find_first_of("\r\n") == std::string::npos, "a value spans one line");
        Require(text.find(*value) != std::string_view::npos, "a value is text of the file");
        Require(ParseInt(*value) == PlainReading(*value), "the integer of a value found");
    }
    Require(ParseInt(text) == PlainReading(text), "the integer of any text");

    // One pass for every key finds what a search for each finds.
    std::vector<vorlane::ProfileKey> every_key;
    for (const Key& k : kKeys) every_key.push_back({k.section, k.key});
    const std::vector<std::optional<std::string>> together = FindAll(text, every_key);
    for (std::size_t i = 0; i < every_key.size(); ++i) {
        Require(together[i] == Find(text, every_key[i].section, every_key[i].key),
                "one pass finds each key as its own search");
    }

    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
        const std::string_view cut = FirstCharacters(text, count);
        Require(text.substr(0, cut.size()) == cut, "a cut is a prefix");
        Require(cut.size() <= 4 * count, "at most four bytes a character");
        Require(cut.size() == text.size() || cut.size() >= count, "a byte is a character at least");
        // A cut before a byte that continues a character only where the lead's sequence is full.
        if (cut.size() < text.size() && cut.size() > 0 &&
            (static_cast<unsigned char>(text[cut.size()]) & 0xC0) == 0x80) {
            std::size_t lead = cut.size() - 1;
            while (lead > 0 && cut.size() - lead < 4 &&
                   (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
                --lead;
            }
            const auto first = static_cast<unsigned char>(text[lead]);
            const std::size_t announced = first >= 0xF0 && first <= 0xF7   ? 4
                                          : first >= 0xE0 && first <= 0xEF ? 3
                                          : first >= 0xC0 && first <= 0xDF ? 2
                                                                           : 1;
            Require(cut.size() - lead >= announced || (first & 0xC0) == 0x80,
                    "a character is never split");
        }
    }
    return 0;
}
