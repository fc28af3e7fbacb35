// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's bus service (linux/service/panel_service.h) on the Qt event loop, over the
// transport's connection, so that the panel's signals and its answers come from one sender.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "linux/service/panel_service.h"
#include "linux/transport/dbus_transport.h"
#include "linux/window/panel_window.h"

namespace vorlane {

class QtPanelService final : public QObject, private ScriptedPanel {
  public:
    // Bytes of messages read and not yet dispatched, beyond which libdbus stops reading: some
    // 300 calls.
    static constexpr long kReceivedBound = 64 * 1024;
    // Messages dispatched in one go before the event loop has its turn.
    static constexpr int kDispatchAtOnce = 32;
    // Bytes given to the bus and not yet read by it beyond which no more calls are dispatched: a
    // few pressed calls' answers, commands and announcements (the socket's count takes in the
    // kernel's own keeping), for a click's commands to wait behind. The bus daemon reads some
    // 2 KiB in each of its rounds, and under a flood its rounds are slow.
    static constexpr long kUnreadBound = 32 * 1024;
    // How soon to look again whether the bus has read them.
    static constexpr int kLookAgainAfterMs = 2;

    // Without a session bus, nothing: the panel runs unscripted.
    QtPanelService(DBusTransport& transport, PanelWindow& panel, const VorlaneForm& form);
    ~QtPanelService() override;

  private:
    // ScriptedPanel
    PressOutcome Press(ControlId id) override;
    void Activate() override;
    PressOutcome Follow(std::int32_t centre_hz) override;
    PanelProperties Properties() override;

    // libdbus's watch functions.
    static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
    static void RemoveWatch(DBusWatch* watch, void* self);
    static void ToggleWatch(DBusWatch* watch, void* self);

    bool MayDispatch() const;
    long Unread() const;
    void DispatchSlice();
    void ScheduleDispatch();
    std::string ChosenCaption(ControlId frame) const;

    Outbox* outbox_;  // the transport's, nullptr without a bus
    DBusConnection* bus_;
    DBusWatch* read_watch_ = nullptr;  // libdbus's watches for reading and writing, once given
    DBusWatch* write_watch_ = nullptr;
    PanelWindow& panel_;
    const VorlaneForm& form_;
    std::unique_ptr<PanelService> service_;
    QTimer dispatch_later_;  // a slice each round of the loop while there is more
    bool dispatching_ = false;
};

}  // namespace vorlane
