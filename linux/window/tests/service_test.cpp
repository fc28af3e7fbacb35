// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's bus service inside the real Qt window (offscreen) on a session bus daemon of the
// test's own: the panel's own transport and service, and a second connection that calls them
// as a script does.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/bus/session_bus.h"
#include "linux/tests/support/own_bus.h"
#include "linux/transport/dbus_transport.h"
#include "linux/window/panel_window.h"
#include "linux/window/qt_panel_service.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

// The panel's event loop as QApplication::exec runs it, sleeping when it has nothing to do.
void RunEventLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The panel as main builds it, over a settings file in a fresh folder.
struct Panel {
    Panel() : form(panel, transport, settings_file) {
        panel.Attach(form);
        form.Open();
        service = std::make_unique<QtPanelService>(transport, panel, form);
        panel.show();
    }

    test::TempDir dir;
    FileProfile settings_file{dir.File(kSettingsFileName).string()};
    BusLog log;
    DBusTransport transport{log};
    PanelWindow panel;
    VorlaneForm form;
    std::unique_ptr<QtPanelService> service;
};

// A script's connection: each call is answered while the panel's event loop runs.
class Script {
  public:
    Script() {
        std::string why;
        bus_ = OpenSessionBus(kBusAnswerBound, why);
    }
    ~Script() {
        if (bus_ == nullptr) return;
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
    bool Connected() const { return bus_ != nullptr; }

    // Sends Press(control) to `destination` and returns the error's name, empty on success.
    std::string Press(const std::string& control, const char* destination) {
        DBusPendingCall* pending = Send(control, destination);
        return Answer(pending);
    }

    DBusPendingCall* Send(const std::string& control, const char* destination) {
        DBusMessage* call =
            dbus_message_new_method_call(destination, kPanelPath, kPanelInterface, "Press");
        const char* name = control.c_str();
        dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusPendingCall* pending = nullptr;
        dbus_connection_send_with_reply(bus_, call, &pending, 60000);
        dbus_message_unref(call);
        dbus_connection_flush(bus_);
        return pending;
    }

    std::string Answer(DBusPendingCall* pending) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!dbus_pending_call_get_completed(pending) &&
               std::chrono::steady_clock::now() < deadline) {
            RunEventLoopFor(5);
            dbus_connection_read_write_dispatch(bus_, 5);
        }
        if (!dbus_pending_call_get_completed(pending)) {
            dbus_pending_call_cancel(pending);
            dbus_pending_call_unref(pending);
            return "no answer";
        }
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        if (reply == nullptr) return "no answer";
        std::string error;
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
            error = dbus_message_get_error_name(reply);
        }
        dbus_message_unref(reply);
        return error;
    }

    const char* UniqueName() const { return dbus_bus_get_unique_name(bus_); }

  private:
    DBusConnection* bus_ = nullptr;
};

const char* UniqueNameOf(const Panel& panel) {
    return dbus_bus_get_unique_name(panel.transport.Connection());
}

TEST(PanelService, PressesThroughTheWindowUntilThePanelHasEnded) {
    ASSERT_TRUE(test::Daemon().Running());
    Panel panel;
    ASSERT_TRUE(panel.transport.JoinedBus());
    Script script;
    ASSERT_TRUE(script.Connected());
    const char* panel_name = UniqueNameOf(panel);

    EXPECT_EQ(script.Press("40M", panel_name), "");
    EXPECT_EQ(panel.form.State().BandMeters, 40);
    EXPECT_EQ(script.Press("RTTY", panel_name), "");
    EXPECT_TRUE(
        static_cast<QAbstractButton*>(panel.panel.Control(ControlId::ModeRTTY))->isChecked());
    EXPECT_EQ(script.Press("Mode", panel_name), "org.vorlane.Panel1.Error.NotPressable");
    EXPECT_EQ(script.Press("nothing", panel_name), "org.vorlane.Panel1.Error.NoSuchControl");

    panel.panel.close();
    EXPECT_EQ(script.Press("20M", panel_name), "org.vorlane.Panel1.Error.Ended");
    EXPECT_EQ(panel.form.State().BandMeters, 40);
}

// A call that libdbus read while the panel did something else on the bus (the transport
// writing out its queue, say) is answered all the same, from the event loop.
TEST(PanelService, ACallReadElsewhereIsStillAnswered) {
    ASSERT_TRUE(test::Daemon().Running());
    Panel panel;
    ASSERT_TRUE(panel.transport.JoinedBus());
    Script script;
    QTest::qWait(200);  // the panel's own start on the bus (its name) is dispatched first
    DBusPendingCall* pending = script.Send("12M", UniqueNameOf(panel));
    // Read it in on the panel's connection, as a write of the transport would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dbus_connection_get_dispatch_status(panel.transport.Connection()) !=
               DBUS_DISPATCH_DATA_REMAINS &&
           std::chrono::steady_clock::now() < deadline) {
        dbus_connection_read_write(panel.transport.Connection(), 10);
    }
    EXPECT_EQ(script.Answer(pending), "");
    EXPECT_EQ(panel.form.State().BandMeters, 12);
    EXPECT_TRUE(panel.panel.Control(ControlId::Up)->isHidden());
    EXPECT_EQ(script.Press("Up", UniqueNameOf(panel)), "org.vorlane.Panel1.Error.Hidden");
}

// Reads in on the panel's connection every call that has come, without handling any, until none
// has come for a while.
void ReadInWithoutHandling(DBusConnection* connection) {
    int fd = -1;
    ASSERT_TRUE(dbus_connection_get_unix_fd(connection, &fd));
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(300)) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 50) == 1) {
            dbus_connection_read_write(connection, 0);
            quiet_since = std::chrono::steady_clock::now();
        }
    }
}

constexpr std::array<const char*, 9> kBands = {"Meter80", "Meter60", "Meter40",
                                               "Meter30", "Meter20", "Meter17",
                                               "Meter15", "Meter12", "Meter10"};
constexpr char kBusStalled[] = "org.vorlane.Panel1.Error.BusStalled";

// The bus stops while Press calls wait in the panel: the panel goes on pressing; once the bus
// has taken nothing for a while, the clicks wait in the panel, whole, the oldest dropped beyond
// the bound, and each Press whose commands were dropped answers BusStalled. The listener then
// gets the tuning sets of exactly the presses answered with success, whole and in order.
TEST(PanelService, AStalledBusDropsWholeClicksAndTheirPressesSaySo) {
    ASSERT_TRUE(test::Daemon().Running());
    test::Listener& listener = test::TheListener();
    Panel panel;
    Script script;
    const char* panel_name = UniqueNameOf(panel);
    const auto run = [] { RunEventLoopFor(1); };
    listener.ReadUntil(5, run);  // the start's commands
    // Each band's tuning set as it comes in the cycle: the second round, one call at a time.
    std::map<std::string, std::vector<test::Command>> sets;
    for (int round = 0; round < 2; ++round) {
        for (const char* band : kBands) {
            listener.got.clear();
            ASSERT_EQ(script.Press(band, panel_name), "");
            listener.ReadUntil(5, run);
            sets[band] = listener.got;
        }
    }
    listener.got.clear();

    constexpr std::size_t kPresses = 1500;
    constexpr int kBeforeTheStall = 600;  // more than the socket holds
    std::vector<DBusPendingCall*> calls;
    for (std::size_t i = 0; i < kPresses; ++i) {
        calls.push_back(script.Send(kBands[i % kBands.size()], panel_name));
    }
    DBusConnection* connection = panel.transport.Connection();
    // Every call read in at once, beyond what the service lets libdbus hold, so that the clicks
    // after the stall are many.
    dbus_connection_set_max_received_size(connection, 64 * 1024 * 1024);
    ReadInWithoutHandling(connection);
    test::Daemon().Freeze();
    for (int i = 0; i < kBeforeTheStall; ++i) dbus_connection_dispatch(connection);
    std::this_thread::sleep_for(Outbox::kStalledAfter + std::chrono::milliseconds(50));
    while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    test::Daemon().Thaw();

    std::vector<std::string> answers;
    for (DBusPendingCall* call : calls) answers.push_back(script.Answer(call));
    const auto ok = std::count(answers.begin(), answers.end(), "");
    const auto stalled = std::count(answers.begin(), answers.end(), kBusStalled);
    EXPECT_EQ(static_cast<std::size_t>(ok + stalled), kPresses);
    EXPECT_GT(stalled, 0);
    // The oldest that waited were dropped: one run of BusStalled, with success before and after.
    const auto first = std::find(answers.begin(), answers.end(), kBusStalled);
    EXPECT_EQ(std::count(first, first + stalled, kBusStalled), stalled);
    EXPECT_NE(first, answers.begin());
    EXPECT_EQ(answers.back(), "");

    std::vector<test::Command> expected;
    for (std::size_t i = 0; i < kPresses; ++i) {
        const std::vector<test::Command>& set = sets[kBands[i % kBands.size()]];
        if (answers[i].empty()) expected.insert(expected.end(), set.begin(), set.end());
    }
    listener.ReadUntil(expected.size(), run);
    listener.Read(100);
    ASSERT_EQ(listener.got.size(), expected.size());
    EXPECT_TRUE(listener.got == expected) << "each set whole, in the order of the presses";
}

}  // namespace
}  // namespace vorlane
