// The rig side of vorlane-rigctl, free of sockets and of D-Bus, so that every rule can be tested
// on its own: which rigctld lines each panel command becomes, which of them still wait to go out,
// what a reply line means, which commands a server refused, and how long to wait before the next
// connection attempt.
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

// What the rig is told. Each panel command sets one of these; a newer value of a setting replaces
// an older one that has not gone out yet.
enum class Setting { kSpectrum, kMode, kFrequency, kGain };
inline constexpr std::size_t kSettingCount = 4;

// The lines one setting becomes, in the order they are sent.
struct Batch {
    Setting setting;
    std::vector<std::string> lines;
};

// Keeps the latest value of each setting and hands out the waiting ones in the order the panel
// posted them, so that a slow rig never works through a queue of stale clicks.
class PendingSettings {
  public:
    // Takes one panel command. Returns an empty string when the mapping knows it, otherwise the
    // reason it is skipped ("mode 0x80 7: no rig mode for this code").
    std::string Post(std::int32_t code, std::int32_t value);

    // The setting posted longest ago among those waiting, as lines, and no longer waiting; nothing
    // when none waits.
    std::optional<Batch> Next();

    bool Waiting() const;

    // A new connection knows nothing of the rig's state: every setting with a value waits again.
    void ResendAll();

  private:
    struct Latest {
        std::int32_t code = 0;  // the command that set it last
        std::uint64_t posted = 0;
        bool known = false;
        bool waiting = false;
    };
    std::array<Latest, kSettingCount> settings_{};
    std::optional<std::int32_t> centre_hz_;
    std::optional<std::int32_t> span_hz_;
    std::int32_t frequency_hz_ = 0;
    std::int32_t mode_code_ = 0;
    std::int32_t gain_code_ = 0;
    std::uint64_t posts_ = 0;
};

// One reply line of the server.
struct Reply {
    enum class Kind { kOk, kFailed, kRefused, kGarbage };
    Kind kind;
    int code = 0;  // the number after "RPRT"
};
Reply ParseReply(std::string_view line);

// Cuts the server's bytes into lines. A line longer than the bound keeps its first max_length
// characters and is marked cut; the rest up to its newline is dropped, so nothing the server sends
// makes the bridge hold more than the bound.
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
// not sent to it again.
class Refusals {
  public:
    static std::string Key(std::string_view line);
    bool Refused(std::string_view line) const;
    // Returns true the first time a command is refused, so that it is reported once.
    bool Record(std::string_view line);
    void Clear() { refused_.clear(); }

  private:
    std::set<std::string, std::less<>> refused_;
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
