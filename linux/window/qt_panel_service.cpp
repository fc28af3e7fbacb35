// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/window/qt_panel_service.h"

#include "linux/window/bring_to_front.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QLabel>

namespace vorlane {

QtPanelService::QtPanelService(DBusTransport& transport, QtPanel& panel, const VorlaneForm& form)
    : bus_(transport.Connection()), panel_(panel), form_(form) {
    int fd = -1;
    if (bus_ == nullptr || !dbus_connection_get_unix_fd(bus_, &fd)) return;
    transport.LeaveIncomingToDispatch();
    readable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, [this] { ReadAndDispatch(); });
    writable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    writable_->setEnabled(false);
    connect(writable_.get(), &QSocketNotifier::activated, this, [this] { ReadAndDispatch(); });
    // Messages that libdbus read elsewhere (while the transport wrote out its queue, say) wait
    // in its queue, with nothing left on the socket to wake the loop: they are dispatched
    // before the loop next sleeps.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
                if (dbus_connection_get_dispatch_status(bus_) == DBUS_DISPATCH_DATA_REMAINS) {
                    Dispatch();
                }
            });
    service_ = std::make_unique<PanelService>(bus_, transport, static_cast<ScriptedPanel&>(*this));
    panel_.AfterEveryHandler([this] {
        service_->HandlerEnded();
        WatchWrites();
    });
    WatchWrites();
}

QtPanelService::~QtPanelService() {
    if (!service_) return;
    panel_.AfterEveryHandler(nullptr);
    service_.reset();
}

void QtPanelService::ReadAndDispatch() {
    if (!dbus_connection_read_write(bus_, 0)) {  // the bus has gone
        readable_->setEnabled(false);
        writable_->setEnabled(false);
        return;
    }
    Dispatch();
}

// libdbus dispatches one message at a time and must not be entered again: a message that
// arrives during a handler's own event loop (a run-time error's report) waits for this loop.
void QtPanelService::Dispatch() {
    if (dispatching_) return;
    dispatching_ = true;
    while (dbus_connection_dispatch(bus_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    dispatching_ = false;
    WatchWrites();
}

void QtPanelService::WatchWrites() {
    writable_->setEnabled(dbus_connection_has_messages_to_send(bus_));
}

void QtPanelService::Activate() {
    if (!panel_.Closed()) BringToFront(panel_);
}

PressOutcome QtPanelService::Press(ControlId id) {
    if (form_.Ended() || panel_.Closed()) return PressOutcome::Ended;
    return panel_.Press(id) ? PressOutcome::Pressed : PressOutcome::Hidden;
}

PressOutcome QtPanelService::Follow(std::int32_t centre_hz) {
    if (form_.Ended() || panel_.Closed()) return PressOutcome::Ended;
    panel_.Follow(centre_hz);
    return PressOutcome::Pressed;
}

std::string QtPanelService::ChosenCaption(ControlId frame) const {
    for (const ControlSpec& spec : kControls) {
        if (spec.container != frame) continue;
        if (static_cast<QAbstractButton*>(panel_.Control(spec.id))->isChecked()) {
            return std::string(spec.caption);
        }
    }
    return {};
}

PanelProperties QtPanelService::Properties() {
    const TuningState& state = form_.State();
    PanelProperties p;
    p.band_meters = state.BandMeters;
    p.centre_hz = state.CenterHz;
    p.span_hz = state.SpanHz;
    p.scroll_hz = state.ScrollHz;
    p.mode = ChosenCaption(ControlId::ModeFrame);
    p.gain = ChosenCaption(ControlId::RFGain);
    p.up_visible = !panel_.Control(ControlId::Up)->isHidden();
    p.down_visible = !panel_.Control(ControlId::Down)->isHidden();
    p.followed = form_.Followed();
    p.call_sign = static_cast<QLabel*>(panel_.Control(ControlId::Label1))->text().toStdString();
    return p;
}

}  // namespace vorlane
