// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's bus service inside the real Qt window (offscreen) on a real session bus: the
// panel's own transport and service, and a second connection that calls them as a script does.
// Run under dbus-run-session.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "linux/dbus_transport.h"
#include "linux/qt_panel.h"
#include "linux/qt_panel_service.h"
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
    Panel()
        : form(panel, transport, [this](std::string_view, std::string_view name) {
              return OpenFileProfile(dir.Path().string(), name);
          }) {
        panel.Attach(form);
        form.Open();
        service = std::make_unique<QtPanelService>(transport, panel, form);
        panel.show();
    }

    test::TempDir dir;
    DBusTransport transport;
    QtPanel panel;
    VorlaneForm form;
    std::unique_ptr<QtPanelService> service;
};

// A script's connection: each call is answered while the panel's event loop runs.
class Script {
  public:
    Script() : bus_(dbus_bus_get_private(DBUS_BUS_SESSION, nullptr)) {}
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
        dbus_connection_send_with_reply(bus_, call, &pending, 5000);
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
    DBusConnection* bus_;
};

const char* UniqueNameOf(const Panel& panel) {
    return dbus_bus_get_unique_name(panel.transport.Connection());
}

TEST(PanelService, PressesThroughTheWindowUntilThePanelHasEnded) {
    Panel panel;
    ASSERT_TRUE(panel.transport.Connected()) << "run under dbus-run-session";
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
    Panel panel;
    ASSERT_TRUE(panel.transport.Connected());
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

}  // namespace
}  // namespace vorlane

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
