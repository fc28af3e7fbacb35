// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/profile_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vorlane::profile_text {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

namespace {

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// One line of the file that is not blank: [begin, end) is its text, from `text` on without the
// blanks in front, and [end, next) its line end (empty on a last line without one). A key
// line's name and value are read only when asked for (Lines::ReadKey).
struct Line {
    std::size_t begin;
    std::size_t text;
    std::size_t end;
    std::size_t next;

    enum class Kind { Section, Key } kind;
    std::string_view name;   // the section's name; the key's, once read; trimmed
    bool has_value;          // a key line with '=', once read
    std::string_view value;  // trimmed, quotes still on, once read
};

// The file's lines that are not blank, one at a time, so that a file of any size is read in
// one pass and without a copy: blank lines (the format ignores them) are passed over in a tight
// loop, a long line is searched for its end by memchr, and nothing is kept of a line once the
// next one is read.
class Lines {
  public:
    explicit Lines(std::string_view text)
        : text_(text),
          pos_(text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size()
                                                                       : 0) {}

    bool Next(Line& line) {
        const std::size_t size = text_.size();
        std::size_t begin = pos_;
        std::size_t pos = pos_;
        for (; pos < size; ++pos) {
            const char c = text_[pos];
            if (c == '\n' || c == '\r') {
                begin = pos + 1;
            } else if (!IsBlank(c)) {
                break;
            }
        }
        if (pos == size) {
            pos_ = size;
            return false;
        }
        const std::size_t end = LineEnd(pos);
        std::size_t next = end;
        if (next < size) {
            next += (text_[next] == '\r' && next + 1 < size && text_[next + 1] == '\n')
                        ? std::size_t{2}
                        : std::size_t{1};
        }
        line.begin = begin;
        line.text = pos;
        line.end = end;
        line.next = next;
        line.kind = Line::Kind::Key;
        if (text_[pos] == '[') {
            const std::string_view content = Trim(text_.substr(pos, end - pos));
            const std::size_t close = content.rfind(']');
            if (close != std::string_view::npos) {
                line.kind = Line::Kind::Section;
                line.name = Trim(content.substr(1, close - 1));
            }
        }
        pos_ = next;
        return true;
    }

    // Reads a key line's name and value.
    void ReadKey(Line& line) const {
        const std::string_view content = text_.substr(line.text, line.end - line.text);
        const std::size_t equals = content.find('=');
        line.has_value = equals != std::string_view::npos;
        line.name = Trim(content.substr(0, equals));
        line.value = line.has_value ? Trim(content.substr(equals + 1)) : std::string_view();
    }

    // False when the key line cannot be `key` whatever its name: too short, or another first
    // letter. Most lines of a long file are passed over by this alone.
    bool MayBe(const Line& line, std::string_view key) const {
        if (key.empty()) return true;
        return line.end - line.text >= key.size() && Lower(text_[line.text]) == Lower(key.front());
    }

  private:
    std::size_t LineEnd(std::size_t pos) const {
        const std::size_t size = text_.size();
        const std::size_t quick = std::min(size, pos + 64);
        for (; pos < quick; ++pos) {
            if (text_[pos] == '\n' || text_[pos] == '\r') return pos;
        }
        if (pos == size) return size;
        const char* const data = text_.data();
        const void* lf = std::memchr(data + pos, '\n', size - pos);
        const std::size_t lf_at =
            lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        const void* cr = std::memchr(data + pos, '\r', lf_at - pos);
        return cr == nullptr ? lf_at
                             : static_cast<std::size_t>(static_cast<const char*>(cr) - data);
    }

    std::string_view text_;
    std::size_t pos_;
};

// Where a key stands in a file: the first section of the name, and in it the first line of the key.
struct Place {
    bool section = false;
    Line last{};              // the section's last line that is not blank (its header at least)
    std::optional<Line> key;  // the key's line
};

// `to_key`: stop at the key's line; `last` is then not looked for.
Place Locate(std::string_view text, std::string_view section, std::string_view key, bool to_key) {
    Place place;
    Lines lines(text);
    Line line{};
    while (lines.Next(line)) {
        if (line.kind == Line::Kind::Section) {
            if (place.section) break;  // only the first section of the name is searched
            if (SameName(line.name, section)) {
                place.section = true;
                place.last = line;
            }
            continue;
        }
        if (!place.section) continue;
        if (!to_key) place.last = line;
        if (place.key || !lines.MayBe(line, key)) continue;
        lines.ReadKey(line);
        if (SameName(line.name, key)) {
            place.key = line;
            if (to_key) break;
        }
    }
    return place;
}

std::string_view LineEnding(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\n";
    if (text[at] == '\n') return "\n";
    return (at + 1 < text.size() && text[at + 1] == '\n') ? "\r\n" : "\r";
}

// The value of a character as a digit, in any base up to 36; -1 for one that is no digit.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// The bytes of the UTF-8 character that `lead` begins; 1 for a byte that begins none.
std::size_t CharacterSize(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

}  // namespace

std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view key) {
    const Place place = Locate(text, section, key, true);
    if (!place.key || !place.key->has_value) return std::nullopt;
    return std::string(Unquote(place.key->value));
}

std::vector<std::optional<std::string>> FindAll(std::string_view text,
                                                std::span<const ProfileKey> keys) {
    // Each key's search as Find's: it begins at the first section of the key's section name
    // and ends at its key's first line or at the next section.
    enum class Search { BeforeSection, InSection, Done };
    std::vector<Search> searches(keys.size(), Search::BeforeSection);
    std::vector<std::optional<std::string>> values(keys.size());
    std::size_t open = keys.size();
    Lines lines(text);
    Line line{};
    while (open > 0 && lines.Next(line)) {
        if (line.kind == Line::Kind::Section) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (searches[i] == Search::InSection) {
                    searches[i] = Search::Done;
                    --open;
                } else if (searches[i] == Search::BeforeSection &&
                           SameName(line.name, keys[i].section)) {
                    searches[i] = Search::InSection;
                }
            }
            continue;
        }
        bool read = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (searches[i] != Search::InSection || !lines.MayBe(line, keys[i].key)) continue;
            if (!read) {
                lines.ReadKey(line);
                read = true;
            }
            if (!SameName(line.name, keys[i].key)) continue;
            searches[i] = Search::Done;
            --open;
            if (line.has_value) values[i] = std::string(Unquote(line.value));
        }
    }
    return values;
}

bool SetIn(std::string& text, std::string_view section, std::string_view key,
           std::string_view value) {
    const Place place = Locate(text, section, key, false);
    const std::string_view eol = LineEnding(text);

    if (place.key) {
        const Line& line = *place.key;
        if (line.has_value && Unquote(line.value) == value) return false;
        const std::string rewritten = std::string(line.name) + "=" + std::string(value);
        text.replace(line.begin, line.end - line.begin, rewritten);
        return true;
    }
    const std::string entry = std::string(key) + "=" + std::string(value);
    if (place.section) {
        const Line& last = place.last;
        if (last.next == last.end) {  // the section ends the file, without a line end
            text.insert(last.end, std::string(eol) + entry);
        } else {
            // The line end of the line above, never the file's first one: a lone CR put before
            // a following LF would join the two into one CRLF and swallow a blank line.
            const std::string last_eol = text.substr(last.end, last.next - last.end);
            text.insert(last.next, entry + last_eol);
        }
        return true;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += eol;
    text.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    return true;
}

std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value) {
    std::string result(text);
    SetIn(result, section, key, value);
    return result;
}

std::int32_t ParseInt(std::string_view value) {
    // Leading blanks and controls are skipped as the platform's integer read skips them; they
    // remain in a quoted value such as "  42".
    std::size_t pos = 0;
    while (pos < value.size() && static_cast<unsigned char>(value[pos]) <= ' ') ++pos;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
        negative = value[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (pos + 1 < value.size() && value[pos] == '0') {
        switch (value[pos + 1]) {
            case 'x': base = 16; break;
            case 'o': base = 8; break;
            case 'b': base = 2; break;
            default: break;
        }
        if (base != 10) pos += 2;
    }
    // Accumulate towards the sign's limit and stop there: a number beyond 32 bits reads as
    // the nearest limit, never as its wrapped low bits.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t limit = negative ? kMax + 1 : kMax;
    std::int64_t magnitude = 0;
    for (; pos < value.size(); ++pos) {
        const int digit = DigitValue(value[pos]);
        if (digit < 0 || digit >= base) break;
        magnitude = std::min(limit, magnitude * base + digit);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
        // A lead byte takes the continuation bytes it announces, as far as they are there; any
        // other byte is a character of its own, so that no character is ever more than 4 bytes.
        const std::size_t size = CharacterSize(static_cast<unsigned char>(text[pos]));
        ++pos;
        for (std::size_t i = 1; i < size && pos < text.size() &&
                                (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
             ++i) {
            ++pos;
        }
    }
    return text.substr(0, pos);
}

}  // namespace vorlane::profile_text
