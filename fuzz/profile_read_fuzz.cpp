// Any bytes as a settings file's text: every lookup and every integer read ends without a fault,
// a value found is text of the file and of one line, and the integer read agrees with a plain
// reading of the same digits.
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

#include "core/profile.h"

namespace {

using vorlane::profile_text::Find;
using vorlane::profile_text::ParseInt;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// The integer that `value` begins with, after blanks and one sign, held at the 32-bit limits:
// the digits are counted, not accumulated, so no intermediate can overflow.
std::int32_t PlainReading(std::string_view value) {
    std::size_t pos = value.find_first_not_of(" \t");
    if (pos == std::string_view::npos) return 0;
    const bool negative = value[pos] == '-';
    if (value[pos] == '+' || value[pos] == '-') ++pos;
    const std::size_t first = pos;
    while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9') ++pos;
    std::string_view digits = value.substr(first, pos - first);
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    using Limits = std::numeric_limits<std::int32_t>;
    if (digits.size() > 10) return negative ? Limits::min() : Limits::max();
    std::int64_t magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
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
    return 0;
}
