// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a settings file's text, and the window's position written into it as shutdown
// writes it. For every write of `key` = `value` into section "LastData", `after` is `before` with
// exactly one of these changes, and no other byte different:
//   unchanged  after == before, and only when `before` already reads `value` for the key;
//   rewritten  before = A + M + B, after = A + L + B, where A is empty, the byte-order mark or
//              ends with a line end, M holds no line end, and B is empty or begins with one;
//   inserted   before = A + B, after = A + L + E + B, where A ends with a line end, and E is not
//              a lone CR before an LF of B (which would join them and swallow a line);
//   appended   before = A, after = A + E + L, where A is not empty and lacks a final line end;
//   new section before = A, after = A + [E] + "[LastData]" + E + L + E, the first E present
//              exactly when A is not empty and lacks a final line end.
// Here L is the key in any letter case, '=' and the value, and E a line end (LF, CRLF or CR).
// Then the key reads back the value, every other setting reads as before, and a second write
// of the same value changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/profile_text.h"
#include "core/settings.h"

namespace {

using vorlane::profile_text::Find;
using vorlane::profile_text::Set;

constexpr std::string_view kSection = "LastData";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool IsLineEndText(std::string_view s) { return s == "\n" || s == "\r\n" || s == "\r"; }

bool EndsWithLineEnd(std::string_view s) { return !s.empty() && IsLineEnd(s.back()); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// key=value with the key in any letter case: the one line a write puts into the file.
bool IsKeyLine(std::string_view line, std::string_view key, std::string_view value) {
    return line.size() == key.size() + 1 + value.size() &&
           SameName(line.substr(0, key.size()), key) && line[key.size()] == '=' &&
           line.substr(key.size() + 1) == value;
}

std::size_t CommonPrefix(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(
        std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).first - a.rbegin());
}

bool Rewritten(std::string_view before, std::string_view after, std::string_view key,
               std::string_view value) {
    // The first byte that differs lies in the key's line, so that line begins after the last
    // line end in front of it (or after the byte-order mark, or at the start).
    const std::size_t differs = CommonPrefix(before, after);
    std::size_t begin = 0;
    const std::size_t last_end = before.substr(0, differs).find_last_of("\r\n");
    if (last_end != std::string_view::npos) {
        begin = last_end + 1;
    } else if (before.substr(0, kBom.size()) == kBom) {
        begin = kBom.size();
    }
    const std::size_t line_size = key.size() + 1 + value.size();
    if (begin + line_size > after.size()) return false;
    if (!IsKeyLine(after.substr(begin, line_size), key, value)) return false;
    const std::string_view rest = after.substr(begin + line_size);  // B
    if (rest.size() > before.size() - begin) return false;
    const std::size_t end = before.size() - rest.size();
    if (before.substr(end) != rest) return false;
    if (before.substr(begin, end - begin).find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    return rest.empty() || IsLineEnd(rest.front());
}

bool Inserted(std::string_view before, std::string_view after, std::string_view key,
              std::string_view value) {
    const std::size_t line_size = key.size() + 1 + value.size();
    if (after.size() < before.size() + line_size + 1) return false;
    const std::size_t eol_size = after.size() - before.size() - line_size;
    if (eol_size > 2) return false;
    // A + B is `before`, A a common prefix and B a common suffix: try each line start between.
    const std::size_t prefix = CommonPrefix(before, after);
    const std::size_t suffix = CommonSuffix(before, after);
    const std::size_t first = before.size() - std::min(suffix, before.size());
    for (std::size_t at = std::max<std::size_t>(first, 1); at <= std::min(prefix, before.size());
         ++at) {
        if (!IsLineEnd(before[at - 1])) continue;
        const std::string_view eol = after.substr(at + line_size, eol_size);
        if (IsKeyLine(after.substr(at, line_size), key, value) && IsLineEndText(eol) &&
            !(eol == "\r" && at < before.size() && before[at] == '\n')) {
            return true;
        }
    }
    return false;
}

bool Appended(std::string_view before, std::string_view after, std::string_view key,
              std::string_view value) {
    if (before.empty() || EndsWithLineEnd(before)) return false;
    if (after.substr(0, before.size()) != before) return false;
    const std::string_view added = after.substr(before.size());
    const std::size_t line_size = key.size() + 1 + value.size();
    if (added.size() < line_size) return false;
    return IsLineEndText(added.substr(0, added.size() - line_size)) &&
           IsKeyLine(added.substr(added.size() - line_size), key, value);
}

bool NewSection(std::string_view before, std::string_view after, std::string_view key,
                std::string_view value) {
    if (after.substr(0, before.size()) != before) return false;
    std::string_view added = after.substr(before.size());
    if (!before.empty() && !EndsWithLineEnd(before)) {
        const std::size_t eol_size = added.substr(0, 2) == "\r\n" ? 2 : 1;
        if (!IsLineEndText(added.substr(0, eol_size))) return false;
        added.remove_prefix(eol_size);
    }
    const std::string header = "[" + std::string(kSection) + "]";
    if (added.substr(0, header.size()) != header) return false;
    added.remove_prefix(header.size());
    const std::size_t line_size = key.size() + 1 + value.size();
    if (added.size() < line_size + 2 || (added.size() - line_size) % 2 != 0) return false;
    const std::size_t eol_size = (added.size() - line_size) / 2;
    const std::string_view eol = added.substr(0, eol_size);
    return IsLineEndText(eol) && IsKeyLine(added.substr(eol_size, line_size), key, value) &&
           added.substr(eol_size + line_size) == eol;
}

struct Setting {
    std::string_view section;
    std::string_view key;
};

constexpr Setting kSettings[] = {
    {"User", "CallSign"},     {"User", "FreqSpan"},    {"User", "FreqScroll"},
    {"LastData", "FormLeft"}, {"LastData", "FormTop"},
};

// One write of the position's key, checked against the shapes above.
std::string CheckedWrite(std::string_view before, std::string_view key, std::string_view value) {
    const std::string after = Set(before, kSection, key, value);
    const std::optional<std::string> held = Find(before, kSection, key);

    if (held == value) {
        Require(after == before, "a value already held leaves the text as it is");
    } else {
        Require(after != before, "a new value changes the text");
        Require(Rewritten(before, after, key, value) || Inserted(before, after, key, value) ||
                    Appended(before, after, key, value) || NewSection(before, after, key, value),
                "one line changes or is added, every other byte stays");
    }
    Require(before.substr(0, kBom.size()) != kBom || after.substr(0, kBom.size()) == kBom,
            "a byte-order mark stays");
    Require(Find(after, kSection, key) == value, "the key reads back the value written");
    for (const Setting& other : kSettings) {
        if (other.section == kSection && SameName(other.key, key)) continue;
        Require(Find(after, other.section, other.key) == Find(before, other.section, other.key),
                "every other setting reads as before");
    }
    Require(Set(after, kSection, key, value) == after, "a second write changes nothing");
    std::string in_place(before);
    Require(vorlane::profile_text::SetIn(in_place, kSection, key, value) == (after != before) &&
                in_place == after,
            "a write in place is the same write, and says whether it changed the text");
    return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Positions as shutdown writes them: the defaults, which a file often holds already, and a
    // window anywhere at all, its twips taken from the first bytes.
    float twips[2] = {1065.0f, 2430.0f};
    if (size != 0) std::memcpy(twips, data, std::min(size, sizeof twips));
    const std::string anywhere_left = vorlane::FormatTwips(twips[0]);
    const std::string anywhere_top = vorlane::FormatTwips(twips[1]);
    const std::pair<std::string_view, std::string_view> positions[] = {
        {"1065", "2430"}, {anywhere_left, anywhere_top}};

    for (const auto& [left, top] : positions) {
        const std::string left_written = CheckedWrite(text, "FormLeft", left);
        const std::string both_written = CheckedWrite(left_written, "FormTop", top);
        Require(Find(both_written, kSection, "FormLeft") == left,
                "the left survives the top's write");
    }
    // Writing back what the file reads leaves it as it is.
    for (std::string_view key : {"FormLeft", "FormTop"}) {
        if (const std::optional<std::string> held = Find(text, kSection, key)) {
            Require(Set(text, kSection, key, *held) == text,
                    "writing what is read changes nothing");
        }
    }
    return 0;
}
