// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/replies.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace vorlane::rigctl {

Reply ParseReply(std::string_view line) {
    constexpr std::string_view kPrefix = "RPRT ";
    if (!line.starts_with(kPrefix)) return {Reply::Kind::kGarbage};
    line.remove_prefix(kPrefix.size());
    int code = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), code);
    if (error != std::errc() || end != line.data() + line.size()) return {Reply::Kind::kGarbage};
    // -11: the rig has no such function; 1: a server that speaks only part of the protocol.
    if (code == -11 || code == 1) return {Reply::Kind::kRefused, code};
    return {code == 0 ? Reply::Kind::kOk : Reply::Kind::kFailed, code};
}

bool WantsVfo(std::string_view reply) { return reply == "1" || reply == "CHKVFO 1"; }

std::string WithVfo(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::string(line) + " currVFO";
    std::string with(line.substr(0, space));
    with.append(" currVFO").append(line.substr(space));
    return with;
}

std::vector<LineReader::Line> LineReader::Feed(std::string_view bytes) {
    std::vector<Line> lines;
    for (const char c : bytes) {
        if (c == '\n') {
            if (!partial_.text.empty() && partial_.text.back() == '\r') partial_.text.pop_back();
            lines.push_back(std::move(partial_));
            partial_ = {};
        } else if (partial_.text.size() < max_length_) {
            partial_.text.push_back(c);
        } else {
            lines.push_back({std::move(partial_.text), true});
            partial_ = {};
            break;
        }
    }
    return lines;
}

void LineReader::Clear() { partial_ = {}; }

std::string Printable(std::string_view line) {
    std::string printable;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            printable.push_back(c);
        } else {
            constexpr std::string_view kHex = "0123456789abcdef";
            printable += "\\x";
            printable.push_back(kHex[byte >> 4]);
            printable.push_back(kHex[byte & 0xf]);
        }
    }
    return printable;
}

}  // namespace vorlane::rigctl
