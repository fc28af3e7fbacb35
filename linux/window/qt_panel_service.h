// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's bus service (linux/service/panel_service.h) on the Qt event loop, over the
// transport's connection, so that the panel's signals and its answers come from one sender.
//
// Responsibilities: reads the connection when its socket has data, and dispatches it from the
// event loop, between handlers; writes out answers that the socket did not take at once;
// presses a control through the real window, as a click does; reads the properties off the
// window and the form; tells the service after every handler. Collaborations: DBusTransport
// (its connection), QtPanel, VorlaneForm.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "linux/service/panel_service.h"
#include "linux/transport/dbus_transport.h"
#include "linux/window/qt_panel.h"

namespace vorlane {

class QtPanelService final : public QObject, private ScriptedPanel {
  public:
    // Without a session bus, nothing: the panel runs unscripted.
    QtPanelService(DBusTransport& transport, QtPanel& panel, const VorlaneForm& form);
    ~QtPanelService() override;

  private:
    // ScriptedPanel
    PressOutcome Press(ControlId id) override;
    void Activate() override;
    PressOutcome Follow(std::int32_t centre_hz) override;
    PanelProperties Properties() override;

    void Dispatch();
    void ReadAndDispatch();
    void WatchWrites();
    std::string ChosenCaption(ControlId frame) const;

    DBusConnection* bus_;
    QtPanel& panel_;
    const VorlaneForm& form_;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::unique_ptr<PanelService> service_;
    bool dispatching_ = false;
};

}  // namespace vorlane
