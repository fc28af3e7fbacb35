// SPDX-License-Identifier: GPL-3.0-or-later
// What a rigctld-protocol server sends back: its reply lines, cut from its bytes and read.
//
// The rigctld protocol is one command a line, answered by "RPRT 0" on success and "RPRT -n" (or
// "RPRT 1" from servers that support only a subset) on failure. A command without all of its
// arguments swallows the next line, so only complete lines ever leave the bridge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::rigctl {

// One reply line of the server. The number after "RPRT" is one of Hamlib's error codes, negated:
// what the rig cannot do (refused: not sent again on the connection), the radio not answering
// the server (silent: sent again until it does), or another failure of that one line.
struct Reply {
    enum class Kind { Ok, Failed, Refused, Silent, Garbage };
    Kind kind;
    int code = 0;  // the number after "RPRT"
};
Reply ParseReply(std::string_view line);

// What a reply's code means, in a few words ("timed out"); empty for 0 and for unknown codes.
std::string_view Meaning(int code);

// VFO mode (rigctld --vfo): the server answers "\chk_vfo" with "1" (older servers: "CHKVFO 1"),
// and then reads a VFO as the first argument of every command: "F currVFO 7100000". Anything
// else, "0" or a refusal from a server that does not know the question, is the plain form.
inline constexpr std::string_view kAskVfoMode = "\\chk_vfo";
bool WantsVfo(std::string_view reply);
// The line in VFO mode's form, for the VFO the rig is on now.
std::string WithVfo(std::string_view line);

// Cuts the server's bytes into lines. A line that grows past the bound without its newline is
// handed out at once with its first max_length characters, marked cut, and the rest of the bytes
// are dropped: no reply is that long, so the server is talking nonsense and the connection is
// dropped, instead of reading a stream that never ends.
class LineReader {
  public:
    struct Line {
        std::string text;
        bool cut = false;
    };
    explicit LineReader(std::size_t max_length) : max_length_(max_length) {}
    std::vector<Line> Feed(std::string_view bytes);
    // A new connection starts with no half line.
    void Clear();

  private:
    std::size_t max_length_;
    Line partial_;
};

// A server's line as it may be logged: every byte outside printable ASCII as \xNN, so that no
// reply can garble the terminal.
std::string Printable(std::string_view line);

}  // namespace vorlane::rigctl
