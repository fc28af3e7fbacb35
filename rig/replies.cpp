// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/replies.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <utility>

namespace vorlane::rigctl {
namespace {

struct Code {
    int code;
    // ParseReply copies the kind into its Reply; the meaning is reached through the code, by
    // Meaning.
    Reply::Kind kind;
    std::string_view meaning;
};

// Hamlib's error codes as rigctld sends them, and 1 from servers that speak only part of the
// protocol. Silent: the server is there but the radio behind it did not answer, or answered
// garbled, or is switched off; those lines are sent again. Refused: the rig has no such function.
// clang-format off
constexpr std::array<Code, 21> kCodes = {{
    {  1, Reply::Kind::Refused, "not supported by this server"},
    { -1, Reply::Kind::Failed,  "invalid value"},
    { -2, Reply::Kind::Failed,  "invalid configuration of the server"},
    { -3, Reply::Kind::Failed,  "out of memory"},
    { -4, Reply::Kind::Refused, "not implemented for this rig"},
    { -5, Reply::Kind::Silent,  "timed out"},
    { -6, Reply::Kind::Silent,  "input/output error"},
    { -7, Reply::Kind::Failed,  "internal error of the server"},
    { -8, Reply::Kind::Silent,  "garbled answer from the radio"},
    { -9, Reply::Kind::Failed,  "rejected by the rig"},
    {-10, Reply::Kind::Failed,  "done, but the value was cut short"},
    {-11, Reply::Kind::Refused, "not available on this rig"},
    {-12, Reply::Kind::Failed,  "the VFO cannot be chosen"},
    {-13, Reply::Kind::Silent,  "error on the radio's bus"},
    {-14, Reply::Kind::Silent,  "collision on the radio's bus"},
    {-15, Reply::Kind::Failed,  "invalid argument"},
    {-16, Reply::Kind::Failed,  "invalid VFO"},
    {-17, Reply::Kind::Failed,  "value out of range"},
    {-18, Reply::Kind::Failed,  "no longer supported"},
    {-19, Reply::Kind::Failed,  "refused for security"},
    {-20, Reply::Kind::Silent,  "the radio is switched off"},
}};
// clang-format on

const Code* Find(int code) {
    // Gives null for a code without a row, 0 among them, so both callers check before using the
    // result.
    const auto found = std::find_if(kCodes.begin(), kCodes.end(),
                                    [code](const Code& c) { return c.code == code; });
    return found == kCodes.end() ? nullptr : &*found;
}

}  // namespace

std::string_view Meaning(int code) {
    const Code* found = Find(code);
    return found == nullptr ? std::string_view() : found->meaning;
}

// Expects the line without its ending, as LineReader hands it out. Garbage leaves the code at 0,
// so the kind, not the code, tells it from success.
Reply ParseReply(std::string_view line) {
    constexpr std::string_view kPrefix = "RPRT ";
    if (!line.starts_with(kPrefix)) return {Reply::Kind::Garbage};
    line.remove_prefix(kPrefix.size());
    int code = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), code);
    // The number must fill the rest of the line: "RPRT -5" is read as -5, while "RPRT -5x" and a
    // bare "RPRT " are Garbage.
    if (error != std::errc() || end != line.data() + line.size()) return {Reply::Kind::Garbage};
    // Zero has no row in kCodes; without this step success would come out as Failed.
    if (code == 0) return {Reply::Kind::Ok, 0};
    const Code* found = Find(code);
    // An unlisted code is a failure that keeps its number: "RPRT -99" gives Failed with -99.
    return {found == nullptr ? Reply::Kind::Failed : found->kind, code};
}

bool WantsVfo(std::string_view reply) { return reply == "1" || reply == "CHKVFO 1"; }

std::string WithVfo(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::string(line) + " currVFO";
    std::string with(line.substr(0, space));
    // The rest is taken from the space on, so the words stay apart: "L ATT 10" becomes "L currVFO
    // ATT 10".
    with.append(" currVFO").append(line.substr(space));
    return with;
}

// Bytes after the last newline stay in partial_ for the next call, so a reply split over two reads
// comes out whole.
std::vector<LineReader::Line> LineReader::Feed(std::string_view bytes) {
    std::vector<Line> lines;
    for (const char c : bytes) {
        if (c == '\n') {
            // Servers that end lines with "\r\n" give the same text as those that send "\n";
            // ParseReply and WantsVfo compare exactly.
            if (!partial_.text.empty() && partial_.text.back() == '\r') partial_.text.pop_back();
            lines.push_back(std::move(partial_));
            partial_ = {};
        } else if (partial_.text.size() < max_length_) {
            partial_.text.push_back(c);
        } else {
            // With a bound of 4, "abcd" and a newline is a whole line, but the "e" of "abcde"
            // hands out "abcd" marked cut.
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
        // A plain char may be negative for bytes from 0x80 up, which would spoil the range test
        // and the index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5c, so an escape in the log cannot be confused with
        // the same characters sent by the server.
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
