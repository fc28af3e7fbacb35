// SPDX-License-Identifier: GPL-3.0-or-later
// Joining the session bus within its bound: where the address comes from, a socket that takes
// the connection and never answers, and a real bus (the test runs under dbus-run-session).
#include "linux/bus/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "tests/support/support.h"

namespace vorlane {
namespace {

using vorlane::test::TempDir;

// Sets (or, with nothing, unsets) an environment variable for the life of the object.
class Environment {
  public:
    Environment(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied at once, since the setenv or unsetenv below may invalidate the
        // pointer from getenv. An old_ left without a value records that the variable was unset,
        // and the destructor then unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the end of its own life.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests here pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A unix socket that listens and never accepts: the kernel completes the connection, and
// nothing ever answers, as with a stopped bus daemon.
class WedgedSocket {
  public:
    explicit WedgedSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy stops one byte short of the array, so the path
        // stays terminated. A path has to fit in sun_path to be bound under its full name.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Connections wait in the backlog of 8 and are never taken out of it. A failure of either
        // call shows only through Listening, which each test asserts before relying on the socket.
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 8) == 0;
    }
    ~WedgedSocket() { close(fd_); }
    WedgedSocket(const WedgedSocket&) = delete;
    WedgedSocket& operator=(const WedgedSocket&) = delete;
    bool Listening() const { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

// Builds the expected text with the same libdbus function that SessionBusAddress uses, and frees
// libdbus's buffer once it is copied.
std::string Escaped(const std::string& value) {
    char* escaped = dbus_address_escape_value(value.c_str());
    std::string copy(escaped);
    dbus_free(escaped);
    return copy;
}

TEST(SessionBusAddress, ComesFromTheEnvironmentThenTheUsersRuntimeSocket) {
    TempDir runtime;
    // The space, comma, equals sign and semicolon make the address wrong unless the path is
    // escaped.
    const std::string odd = (runtime.Path() / "a dir,with=odd;chars").string();
    std::filesystem::create_directory(odd);
    WedgedSocket socket_in_odd(odd + "/bus");
    ASSERT_TRUE(socket_in_odd.Listening());
    runtime.Write("bus", "");  // runtime/bus: a plain file, not a socket

    struct Case {
        const char* name;
        std::optional<std::string> address;
        std::optional<std::string> runtime_dir;
        std::string expected;
    };
    // The first two cases share a folder with a working socket: a set address wins over it, and it
    // is used once the address counts as missing. The third case fails the socket test on the
    // plain file written above.
    const Case cases[] = {
        {"the address as set", "unix:path=/somewhere", odd, "unix:path=/somewhere"},
        {"an empty address counts as none", "", odd, "unix:path=" + Escaped(odd + "/bus")},
        {"a bus file that is no socket", std::nullopt, runtime.Path().string(), "autolaunch:"},
        {"no runtime folder", std::nullopt, std::nullopt, "autolaunch:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are restored at the end of each round, so no case sees the settings of
        // the one before.
        Environment address("DBUS_SESSION_BUS_ADDRESS", c.address);
        Environment runtime_dir("XDG_RUNTIME_DIR", c.runtime_dir);
        EXPECT_EQ(SessionBusAddress(), c.expected);
    }
}

TEST(OpenSessionBus, GivesUpOnASocketThatNeverAnswers) {
    TempDir dir;
    const std::string path = dir.File("bus").string();
    WedgedSocket wedged(path);
    ASSERT_TRUE(wedged.Listening());
    Environment address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

    std::string why;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenSessionBus(std::chrono::milliseconds(300), why), nullptr);
    const auto took = std::chrono::steady_clock::now() - began;
    // The lower limit shows that the full bound was waited out: the clock here starts before
    // CallWithin sets its deadline. The upper limit is generous, so that a slow machine does not
    // fail the test.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(5)) << "waited for the bus";
    // The number comes from the bound passed in, 300, and not from kBusAnswerBound.
    EXPECT_EQ(why, "the bus did not answer within 300 ms");
}

TEST(OpenSessionBus, SaysWhyThereIsNoBus) {
    TempDir dir;
    // No socket exists at this path, so connecting fails at once and the reason is the system's
    // own error text.
    Environment address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.File("none").string());
    std::string why;
    EXPECT_EQ(OpenSessionBus(kBusAnswerBound, why), nullptr);
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;

    // This overwrites the variable for the whole process. The address object above saved the
    // earlier value and puts it back when the test ends, so a later test can still join the real
    // bus.
    KeepOffTheSessionBus();
    EXPECT_EQ(OpenSessionBus(kBusAnswerBound, why), nullptr);
    EXPECT_NE(why.find("Unknown address type"), std::string::npos) << why;
}

TEST(OpenSessionBus, JoinsARealBusAndCallsIt) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    std::string why;
    DBusConnection* bus = OpenSessionBus(kBusAnswerBound, why);
    ASSERT_NE(bus, nullptr) << why;
    // The string belongs to the connection, so it stays usable until the connection is released at
    // the end. It is there only because the greeting registered it, and unique names begin with a
    // colon.
    const char* name = dbus_bus_get_unique_name(bus);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], ':') << name;

    // The bus answers a question about our own name; and an error answer is the reason.
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_DBUS, "GetNameOwner");
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage* reply = CallWithin(bus, call, kBusAnswerBound, why);
    dbus_message_unref(call);
    ASSERT_NE(reply, nullptr) << why;
    const char* owner = nullptr;
    ASSERT_TRUE(dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID));
    // A unique name is owned by the connection that bears it, so the bus answers with the same
    // name.
    EXPECT_STREQ(owner, name);
    dbus_message_unref(reply);

    const char* nobody = "org.vorlane.Nobody";
    call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                        "GetNameOwner");
    dbus_message_append_args(call, DBUS_TYPE_STRING, &nobody, DBUS_TYPE_INVALID);
    // Nobody holds this name, so the bus sends an error reply; CallWithin turns it into null and
    // puts the bus's message, which quotes the name, in why.
    EXPECT_EQ(CallWithin(bus, call, kBusAnswerBound, why), nullptr);
    dbus_message_unref(call);
    EXPECT_NE(why.find(nobody), std::string::npos) << why;

    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

}  // namespace
}  // namespace vorlane
