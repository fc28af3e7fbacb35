// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks "40M" of a window with real X input (XTest, through the X server, as a mouse does) and
// listens on the session bus for the commands the click sends.
//
//   vorlane-bench-xclick latency CLICKS TITLE...
//       one click at a time, on each window in turn (moved side by side first, the pointer
//       moved onto its button before the press): prints, for each click, the window's number
//       (0 for the first title) and the microseconds from the release leaving this process to
//       the fifth command at this listener
//   vorlane-bench-xclick throughput TITLE CLICKS
//       every click at once: prints the clicks a second, from the first click leaving this
//       process to the last click's fifth command at this listener
//   vorlane-bench-xclick floor BURSTS
//       no clicks: the bursts of five commands a second that another process sends
////   vorlane-bench-xclick serve TITLE
//       clicks on stdin's word, with no listener (the bridge's benchmark, on Linux and under
//       Wine): waits for the window titled TITLE, prints "ready", then for each line "click
//       NAME" clicks the control named NAME in the layout (Meter40) once, and for each line
//       "burst COUNT NAME..." clicks COUNT times as fast as the X server takes it, on the named
//       controls in turn; after each line it prints the microseconds (CLOCK_MONOTONIC) at which
//       the last release left this process
//
// Each mode first prints "listening", once its match rule is in place; the clicking modes then
// wait for each window titled TITLE and for five start-up commands from each. Every burst must be
// the same five commands in the same order; anything else ends with status 1.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linux/bench/peer_bus.h"

namespace {

using vorlane::bench::Command;

long long Microseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "vorlane-bench-xclick: %s\n", why.c_str());
    std::exit(1);
}

class Listener {
  public:
    Listener() {
        std::string why;
        bus_ = vorlane::ListenForCommands(why);
        if (bus_ == nullptr) Fail(why);
        std::printf("listening\n");
        std::fflush(stdout);
    }

    // The next `count` commands, or a failure, said with `what`, after `timeout_ms` without
    // one. `last` is when the last of them arrived.
    std::vector<Command> Take(std::size_t count, int timeout_ms, long long& last,
                              const std::string& what = "a command did not come") {
        std::vector<Command> got;
        got.reserve(count);
        while (got.size() < count) {
            if (pending_.empty()) {
                if (!dbus_connection_read_write(bus_, timeout_ms)) Fail("the bus went away");
                vorlane::TakeCommands(bus_, [&](std::int32_t code, std::int32_t value) {
                    pending_.push_back({code, value});
                    arrived_ = Microseconds();
                    return true;
                });
                if (pending_.empty()) Fail(what);
            }
            got.push_back(pending_.front());
            pending_.pop_front();
            last = arrived_;
        }
        return got;
    }

  private:
    DBusConnection* bus_;
    std::deque<Command> pending_;
    long long arrived_ = 0;
};

bool SameBurst(const std::vector<Command>& got, std::size_t from) {
    for (std::size_t i = 0; i < vorlane::bench::kForty.size(); ++i) {
        if (got[from + i].code != vorlane::bench::kForty[i].code ||
            got[from + i].value != vorlane::bench::kForty[i].value) {
            return false;
        }
    }
    return true;
}

Window FindWindow(Display* display, Window under, const char* title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &name) && name != nullptr &&
            std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found = children[i];
        }
        if (name != nullptr) XFree(name);
        if (found == 0) found = FindWindow(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

class Clicker {
  public:
    Clicker() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) Fail("no X display");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) Fail("no XTest");
        // Windows come and go while the tree is walked (Wine makes and drops helper windows): a
        // window gone meanwhile is simply not the one looked for.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    // Waits for the window titled `title`.
    void Add(const char* title) {
        Window window = 0;
        for (int tries = 0; window == 0; ++tries) {
            if (tries == 2000) Fail("the window did not appear");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            window = FindWindow(display_, DefaultRootWindow(display_), title);
        }
        targets_.push_back({window, 0, 0});
    }

    // Moves the windows side by side in the order they were added, the first where the
    // programs open, each next one a window's width and a margin to the right. Done once they
    // have settled, so that nothing of a program's own start moves a window afterwards (the
    // panel opens where it last closed).
    void Arrange() {
        int left = vorlane::bench::kWindowX;
        for (Target& target : targets_) {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display_, target.window, &attributes);
            XMoveWindow(display_, target.window, left, vorlane::bench::kWindowY);
            for (int tries = 0;; ++tries) {  // until the window stands there
                if (tries == 2000) Fail("a window did not move");
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(display_, target.window, DefaultRootWindow(display_), 0, 0,
                                      &x, &y, &child);
                if (x == left && y == vorlane::bench::kWindowY) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const vorlane::bench::Rect forty = vorlane::bench::FortyRect();
            Window child = 0;
            XTranslateCoordinates(display_, target.window, DefaultRootWindow(display_),
                                  forty.x + forty.width / 2, forty.y + forty.height / 2, &target.x,
                                  &target.y, &child);
            left += attributes.width + 20;
        }
    }

    // The pointer onto the target's "40M".
    void Aim(std::size_t target) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), targets_[target].x,
                             targets_[target].y, CurrentTime);
        XSync(display_, False);
    }

    // The pointer onto the middle of control `name` of the first window, found where the
    // window stands the first time the control is named.
    void AimAt(const std::string& name) {
        auto [place, fresh] = places_.try_emplace(name);
        if (fresh) place->second = Locate(name);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), place->second.first,
                             place->second.second, CurrentTime);
    }

    std::pair<int, int> Locate(const std::string& name) {
        const vorlane::ControlSpec* control = vorlane::FindControl(name);
        if (control == nullptr) Fail("no control " + name);
        const vorlane::TwipsPoint place = vorlane::PlaceOnWindow(*control);
        const int dpi = 96;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, targets_.front().window, DefaultRootWindow(display_),
                              vorlane::TwipsToPixels(place.left + control->width_twips / 2, dpi),
                              vorlane::TwipsToPixels(place.top + control->height_twips / 2, dpi),
                              &x, &y, &child);
        return {x, y};
    }

    void Press() { Button(True); }
    void Release() { Button(False); }
    void Sync() { XSync(display_, False); }

  private:
    struct Target {
        Window window;
        int x, y;  // the middle of its "40M", on the screen
    };

    void Button(Bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XFlush(display_);
    }

    Display* display_;
    std::vector<Target> targets_;
    std::map<std::string, std::pair<int, int>> places_;  // on the screen, by control
};

constexpr const char* kUsage =
    "usage: latency CLICKS TITLE... | throughput TITLE CLICKS | floor BURSTS | serve TITLE";

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// Clicks on the words of stdin (the serve mode, above).
int Serve(const char* title) {
    Clicker clicker;
    clicker.Add(title);
    Pause(300);  // as a user would: the window has settled
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb, name;
        std::size_t count = 1;
        words >> verb;
        if (verb == "burst") words >> count;
        std::vector<std::string> names;
        while (words >> name) names.push_back(name);
        if ((verb != "click" && verb != "burst") || names.empty()) Fail("bad line: " + line);
        long long released = 0;
        for (std::size_t i = 0; i < count; ++i) {
            clicker.AimAt(names[i % names.size()]);
            if (verb == "click") Pause(3);
            clicker.Press();
            if (verb == "click") Pause(2);
            released = Microseconds();
            clicker.Release();
        }
        clicker.Sync();
        std::printf("%lld\n", released);
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc < 3) Fail(kUsage);
    const std::string mode = argv[1];
    if (mode == "serve") return Serve(argv[2]);
    Listener listener;
    long long last = 0;

    if (mode == "floor") {
        const std::size_t bursts = std::strtoul(argv[2], nullptr, 10);
        listener.Take(5, 20000, last);
        const long long first = last;
        const std::vector<Command> got = listener.Take(5 * (bursts - 1), 20000, last);
        for (std::size_t i = 0; i + 1 < bursts; ++i) {
            if (!SameBurst(got, 5 * i)) Fail("a burst came out of order");
        }
        std::printf("rate %.0f\n",
                    static_cast<double>(bursts - 1) * 1e6 / static_cast<double>(last - first));
        return 0;
    }
    const bool latency = mode == "latency";
    if (!(latency ? argc >= 4 : mode == "throughput" && argc == 4)) Fail(kUsage);
    const std::size_t clicks = std::strtoul(argv[latency ? 2 : 3], nullptr, 10);
    const std::vector<std::string> titles = latency
                                                ? std::vector<std::string>(argv + 3, argv + argc)
                                                : std::vector<std::string>{argv[2]};
    Clicker clicker;
    for (const std::string& title : titles) clicker.Add(title.c_str());
    listener.Take(5 * titles.size(), 20000, last);  // the start-up commands
    Pause(300);                                     // as a user would: the windows have settled
    clicker.Arrange();

    if (mode == "latency") {
        for (std::size_t i = 0; i < clicks; ++i) {
            for (std::size_t target = 0; target < titles.size(); ++target) {
                clicker.Aim(target);
                Pause(3);
                clicker.Press();
                Pause(2);
                const long long released = Microseconds();
                clicker.Release();
                const std::string on = " on \"" + titles[target] + '"';
                if (!SameBurst(listener.Take(5, 2000, last, "a click" + on + " sent nothing"), 0)) {
                    Fail("a click" + on + " sent something else");
                }
                std::printf("%zu %lld\n", target, last - released);
                Pause(3);
            }
        }
    } else if (mode == "throughput") {
        // The clock starts at the first click, so that the time the program takes to start
        // answering a flood counts too, and stops at the flood's last command here. Clicked
        // from a thread of their own, so that the commands are taken as they come.
        clicker.Aim(0);
        const long long first_click = Microseconds();
        std::thread clicking([&clicker, clicks] {
            for (std::size_t i = 0; i < clicks; ++i) {
                clicker.Press();
                clicker.Release();
            }
        });
        const std::vector<Command> got = listener.Take(5 * clicks, 20000, last);
        for (std::size_t i = 0; i < clicks; ++i) {
            if (!SameBurst(got, 5 * i)) Fail("a click came out of order");
        }
        clicking.join();
        std::printf("rate %.0f\n",
                    static_cast<double>(clicks) * 1e6 / static_cast<double>(last - first_click));
    }
    return 0;
}
