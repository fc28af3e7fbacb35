// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse and keyboard input made by the X server from XTest requests, on a connection of the
// test's own (Xlib kept out of the tests' own files: its macros clash with Qt's and gtest's).
#pragma once

namespace vorlane::test {

class XTestInput {
  public:
    enum class Key { Space, Return, Digit7, F7 };

    XTestInput();  // on $DISPLAY
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool Usable() const;  // the display is open and has XTest

    // Each returns once the X server has made the input.
    void MoveTo(int x, int y);  // on the screen
    void Button(bool down);     // the left button
    void KeyTo(Key key, bool down);

  private:
    void* display_;
};

}  // namespace vorlane::test
