// SPDX-License-Identifier: GPL-3.0-or-later
// The rig side of vorlane-rigctl, free of sockets, of D-Bus and of window messages, so that both
// platforms share it and every rule can be tested on its own: which rigctld lines each panel
// command becomes, which of them still wait to go out and in which order, what a reply line
// means, which commands a server refused, and how long to wait before the next connection
// attempt.
//
// The rigctld protocol is one command a line, answered by "RPRT 0" on success and "RPRT -n" (or
// "RPRT 1" from servers that support only a subset) on failure. A command without all of its
// arguments swallows the next line, so only complete lines ever leave here.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::rigctl {

// What the rig is told, in the order it is sent: the frequency the operator waits for first,
// then the mode, the gain and the spectrum window. Each panel command sets one of these; a newer
// value of a setting replaces an older one that has not gone out yet.
enum class Setting { kFrequency, kMode, kGain, kSpectrum };
inline constexpr std::size_t kSettingCount = 4;

// The lines one setting becomes, in the order they are sent.
struct Batch {
    Setting setting;
    std::vector<std::string> lines;
};

// Keeps the latest value of each setting and hands out the waiting ones in the order of Setting,
// so that a slow rig never works through a queue of stale clicks and tunes first.
class PendingSettings {
  public:
    // Takes one panel command. Returns an empty string when the mapping knows it, otherwise the
    // reason it is skipped ("mode 0x80 7: no rig mode for this code").
    std::string Post(std::int32_t code, std::int32_t value);

    // The first waiting setting, as lines, and no longer waiting; nothing when none waits.
    std::optional<Batch> Next();

    bool Waiting() const;
    // The first setting that waits, if any.
    std::optional<Setting> FirstWaiting() const;

    // A setting whose lines did not all reach the server waits again, with its latest value.
    void Requeue(Setting setting);

    // A new connection knows nothing of the rig's state: every setting with a value waits again.
    void ResendAll();

  private:
    struct Latest {
        std::int32_t code = 0;  // the command that set it last
        bool known = false;
        bool waiting = false;
    };
    std::array<Latest, kSettingCount> settings_{};
    std::optional<std::int32_t> centre_hz_;
    std::optional<std::int32_t> span_hz_;
    std::int32_t frequency_hz_ = 0;
    std::int32_t mode_code_ = 0;
    std::int32_t gain_code_ = 0;
};

// One reply line of the server.
struct Reply {
    enum class Kind { kOk, kFailed, kRefused, kGarbage };
    Kind kind;
    int code = 0;  // the number after "RPRT"
};
Reply ParseReply(std::string_view line);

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

// The commands a server refused, by the line without its value ("L ATT", "M CW", "F"): they are
// not sent to it again on that connection. A new connection tries them again (the server may have
// been restarted with another rig), but a refusal is reported once for the bridge's whole run.
class Refusals {
  public:
    static std::string Key(std::string_view line);
    bool Refused(std::string_view line) const;
    // Returns true the first time in the run that the server refuses this command.
    bool Record(std::string_view line);
    // A new connection: every command may be tried again.
    void Clear() { refused_.clear(); }

  private:
    std::set<std::string, std::less<>> refused_;
    std::set<std::string, std::less<>> reported_;
};

// The pause before the next connection attempt: doubles from first up to cap.
class Backoff {
  public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds cap)
        : first_(first), cap_(cap), next_(first) {}
    std::chrono::milliseconds Next();
    void Reset() { next_ = first_; }

  private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds cap_;
    std::chrono::milliseconds next_;
};

}  // namespace vorlane::rigctl
