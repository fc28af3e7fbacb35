#include "core/profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

namespace vorlane {
namespace profile_text {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// One line of the file: [begin, end) is its text, [end, next) its line end (empty on a last line
// without one).
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;

    enum class Kind { Blank, Section, Key } kind;
    std::string_view name;   // the section's or the key's name, trimmed
    bool has_value;          // a key line with '='
    std::string_view value;  // trimmed, quotes still on
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos =
        text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        Line line{};
        line.begin = pos;
        line.end = text.find_first_of("\r\n", pos);
        if (line.end == std::string_view::npos) line.end = text.size();
        line.next = line.end;
        if (line.next < text.size()) {
            line.next += (text[line.next] == '\r' && line.next + 1 < text.size() &&
                          text[line.next + 1] == '\n')
                             ? std::size_t{2}
                             : std::size_t{1};
        }
        const std::string_view content = Trim(text.substr(line.begin, line.end - line.begin));
        const std::size_t close = content.rfind(']');
        if (content.empty()) {
            line.kind = Line::Kind::Blank;
        } else if (content.front() == '[' && close != std::string_view::npos) {
            line.kind = Line::Kind::Section;
            line.name = Trim(content.substr(1, close - 1));
        } else {
            line.kind = Line::Kind::Key;
            const std::size_t equals = content.find('=');
            line.has_value = equals != std::string_view::npos;
            line.name = Trim(content.substr(0, equals));
            if (line.has_value) line.value = Trim(content.substr(equals + 1));
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Where a key stands in a file: the first section of the name, and in it the first line of the key.
struct Place {
    std::optional<std::size_t> section;  // index of the section's header line
    std::size_t last_line = 0;           // index of the section's last line that is not blank
    std::optional<std::size_t> key;      // index of the key's line
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Place place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::Kind::Section) {
            if (place.section) break;  // only the first section of the name is searched
            if (SameName(line.name, section)) {
                place.section = i;
                place.last_line = i;
            }
            continue;
        }
        if (!place.section || line.kind == Line::Kind::Blank) continue;
        place.last_line = i;
        if (!place.key && SameName(line.name, key)) place.key = i;
    }
    return place;
}

std::string_view LineEnding(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "\n";
    if (text[at] == '\n') return "\n";
    return (at + 1 < text.size() && text[at + 1] == '\n') ? "\r\n" : "\r";
}

}  // namespace

std::optional<std::string> Find(std::string_view text, std::string_view section,
                                std::string_view key) {
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Locate(lines, section, key);
    if (!place.key || !lines[*place.key].has_value) return std::nullopt;
    return std::string(Unquote(lines[*place.key].value));
}

std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value) {
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Locate(lines, section, key);
    const std::string_view eol = LineEnding(text);
    std::string result(text);

    if (place.key) {
        const Line& line = lines[*place.key];
        if (line.has_value && Unquote(line.value) == value) return result;
        std::string rewritten = std::string(line.name) + "=" + std::string(value);
        result.replace(line.begin, line.end - line.begin, rewritten);
        return result;
    }
    const std::string entry = std::string(key) + "=" + std::string(value);
    if (place.section) {
        const Line& last = lines[place.last_line];
        if (last.next == last.end) {  // the section ends the file, without a line end
            result.insert(last.end, std::string(eol) + entry);
        } else {
            // The line end of the line above, never the file's first one: a lone CR put before
            // a following LF would join the two into one CRLF and swallow a blank line.
            const std::string_view last_eol = text.substr(last.end, last.next - last.end);
            result.insert(last.next, entry + std::string(last_eol));
        }
        return result;
    }
    if (!result.empty() && result.back() != '\n' && result.back() != '\r') result += eol;
    result.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    return result;
}

std::int32_t ParseInt(std::string_view value) {
    // Leading blanks are skipped as the platform's integer read skips them; they remain in a
    // quoted value such as "  42".
    std::size_t pos = 0;
    while (pos < value.size() && IsBlank(value[pos])) ++pos;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
        negative = value[pos] == '-';
        ++pos;
    }
    // Accumulate towards the sign's limit and stop there: a number beyond 32 bits reads as
    // the nearest limit, never as its wrapped low bits.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t limit = negative ? kMax + 1 : kMax;
    std::int64_t magnitude = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
        magnitude = std::min(limit, magnitude * 10 + (value[pos] - '0'));
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace profile_text

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` to a new file beside `path` and renames it over `path`, so that the file is
// always either the old one or the new one. Failures leave the old file as it was.
void ReplaceFile(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    std::random_device random;
    const std::string temp = path + ".new-" + std::to_string(random());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            return;
        }
    }
    std::error_code error;
    const fs::file_status old_status = fs::status(path, error);
    if (!error && fs::exists(old_status)) {
        fs::permissions(temp, old_status.permissions(), error);
    }
    fs::rename(temp, path, error);
    if (error) fs::remove(temp, error);
}

}  // namespace

FileProfile::FileProfile(std::string path) : path_(std::move(path)) {}

std::optional<std::string> FileProfile::Lookup(std::string_view section,
                                               std::string_view key) const {
    const std::optional<std::string> text = ReadWholeFile(path_);
    if (!text) return std::nullopt;
    return profile_text::Find(*text, section, key);
}

std::string FileProfile::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback, std::size_t buffer_size) {
    std::string value = Lookup(section, key).value_or(std::string(fallback));
    value.resize(std::min(value.size(), buffer_size == 0 ? 0 : buffer_size - 1));
    return value;
}

std::int32_t FileProfile::GetInt(std::string_view section, std::string_view key,
                                 std::int32_t fallback) {
    const std::optional<std::string> value = Lookup(section, key);
    if (!value || value->empty()) return fallback;
    return profile_text::ParseInt(*value);
}

void FileProfile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    const std::optional<std::string> old_text = ReadWholeFile(path_);
    std::error_code error;
    if (!old_text && std::filesystem::exists(path_, error))
        return;  // there but unreadable: keep it
    std::string new_text = profile_text::Set(old_text.value_or(""), section, key, value);
    if (old_text && new_text == *old_text) return;
    std::string target = path_;
    if (old_text) {
        // The rename must not do what a write into the file could not: a read-only file stays.
        if (!std::ofstream(path_, std::ios::binary | std::ios::app)) return;
        // A link stays a link: the new text replaces the file it names.
        const std::filesystem::path resolved = std::filesystem::canonical(path_, error);
        if (!error) target = resolved.string();
    }
    ReplaceFile(target, new_text);
}

}  // namespace vorlane
