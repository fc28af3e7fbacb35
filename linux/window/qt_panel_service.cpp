// SPDX-License-Identifier: GPL-3.0-or-later
// Responsibilities: watches the connection's socket as libdbus asks (its watches: read while it
// has room for what comes in, write while it holds what is to go out), so that the socket is
// never watched once libdbus has closed it, and holds reading back while what was read waits;
// dispatches what has come in, in slices between the window's own events; presses a control
// through the real window, as a click does; reads the properties off the window and the form;
// tells the service after every handler. Collaborations: DBusTransport (its outbox),
// PanelWindow, VorlaneForm.
//
// A flood of calls does not hold up the window: the socket is read only once everything read
// before has been dispatched (and libdbus stops at kReceivedBound), so the callers' messages
// wait at the bus; at most kDispatchAtOnce are dispatched before the loop's next round of X
// events, paints and timers; and while the bus has more than kUnreadBound of the panel's output
// still to read (the answers and commands of the calls before, in libdbus and in the socket), no
// call is dispatched: a caller waits for the bus to take the panel's output, a click's commands
// wait behind no more than that, and the panel's memory stays what it was.
#include "linux/window/qt_panel_service.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QSocketNotifier>
#include <utility>
#include <vector>

#include "linux/window/bring_to_front.h"

namespace vorlane {

namespace {

// What libdbus takes in by file descriptors riding on calls, held until they are dispatched.
constexpr long kReceivedDescriptorsBound = 16;

// The socket notifiers of one of libdbus's watches: one for each way it watches the socket.
class WatchNotifiers final : public QObject {
  public:
    WatchNotifiers(DBusWatch* watch, QObject* parent) : QObject(parent) {
        const int fd = dbus_watch_get_unix_fd(watch);
        const unsigned flags = dbus_watch_get_flags(watch);
        for (const auto& [flag, type] : {std::pair{DBUS_WATCH_READABLE, QSocketNotifier::Read},
                                         std::pair{DBUS_WATCH_WRITABLE, QSocketNotifier::Write}}) {
            if (fd < 0 || (flags & static_cast<unsigned>(flag)) == 0) continue;
            auto* notifier = new QSocketNotifier(fd, type, this);
            const auto condition = static_cast<unsigned>(flag);
            connect(notifier, &QSocketNotifier::activated, this,
                    [watch, condition] { dbus_watch_handle(watch, condition); });
            notifiers_.push_back(notifier);
        }
        Enable(dbus_watch_get_enabled(watch));
    }

    // As libdbus has it.
    void Enable(bool enabled) {
        enabled_ = enabled;
        Apply();
    }

    // Reading waits, whatever libdbus has it.
    void HoldBackReading(bool held_back) {
        if (held_back == held_back_) return;
        held_back_ = held_back;
        Apply();
    }

  private:
    void Apply() {
        for (QSocketNotifier* notifier : notifiers_) {
            notifier->setEnabled(enabled_ &&
                                 !(held_back_ && notifier->type() == QSocketNotifier::Read));
        }
    }

    std::vector<QSocketNotifier*> notifiers_;
    bool enabled_ = false;
    bool held_back_ = false;
};

WatchNotifiers* NotifiersOf(DBusWatch* watch) {
    return static_cast<WatchNotifiers*>(dbus_watch_get_data(watch));
}

}  // namespace

QtPanelService::QtPanelService(DBusTransport& transport, PanelWindow& panel,
                               const VorlaneForm& form)
    : outbox_(transport.Outgoing()), bus_(transport.Connection()), panel_(panel), form_(form) {
    if (outbox_ == nullptr) return;
    dbus_connection_set_max_received_size(bus_, kReceivedBound);
    dbus_connection_set_max_received_unix_fds(bus_, kReceivedDescriptorsBound);
    if (!dbus_connection_set_watch_functions(bus_, &QtPanelService::AddWatch,
                                             &QtPanelService::RemoveWatch,
                                             &QtPanelService::ToggleWatch, this, nullptr)) {
        return;
    }
    // The outbox writes through the write watch: a read of its own would take in whatever
    // the socket holds, past all that the service holds back.
    outbox_->LeaveIncomingToDispatch([this] {
        if (write_watch_ != nullptr && dbus_watch_get_enabled(write_watch_)) {
            dbus_watch_handle(write_watch_, DBUS_WATCH_WRITABLE);
        }
        return dbus_connection_get_is_connected(bus_) != FALSE;
    });
    dispatch_later_.callOnTimeout(this, [this] { DispatchSlice(); });
    // Whatever leaves messages in libdbus's queue (a read of the socket, a slice cut short,
    // with nothing left on the socket to wake the loop), they are dispatched, a slice at a time,
    // before the loop next sleeps.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { ScheduleDispatch(); });
    service_ = std::make_unique<PanelService>(*outbox_, static_cast<ScriptedPanel&>(*this));
    panel_.AfterEveryHandler([this] { service_->HandlerEnded(); });
}

QtPanelService::~QtPanelService() {
    if (!service_) return;
    panel_.AfterEveryHandler(nullptr);
    service_.reset();
    outbox_->LeaveIncomingToDispatch(nullptr);
    // libdbus removes every watch through the functions given before: the notifiers go.
    dbus_connection_set_watch_functions(bus_, nullptr, nullptr, nullptr, nullptr, nullptr);
}

dbus_bool_t QtPanelService::AddWatch(DBusWatch* watch, void* self) {
    auto* service = static_cast<QtPanelService*>(self);
    if ((dbus_watch_get_flags(watch) & DBUS_WATCH_READABLE) != 0) service->read_watch_ = watch;
    if ((dbus_watch_get_flags(watch) & DBUS_WATCH_WRITABLE) != 0) service->write_watch_ = watch;
    dbus_watch_set_data(watch, new WatchNotifiers(watch, service), nullptr);
    return TRUE;
}

// Called before libdbus closes the socket (the bus gone, the connection closed): the notifiers
// stop watching at once, so that the loop never polls a closed or reused descriptor.
void QtPanelService::RemoveWatch(DBusWatch* watch, void* self) {
    auto* service = static_cast<QtPanelService*>(self);
    if (service->read_watch_ == watch) service->read_watch_ = nullptr;
    if (service->write_watch_ == watch) service->write_watch_ = nullptr;
    WatchNotifiers* notifiers = NotifiersOf(watch);
    if (notifiers == nullptr) return;
    dbus_watch_set_data(watch, nullptr, nullptr);
    notifiers->Enable(false);
    notifiers->deleteLater();  // it may be the one whose activation is running now
}

// libdbus turns writing on while it holds anything unsent, and reading off while what it has
// read fills kReceivedBound.
void QtPanelService::ToggleWatch(DBusWatch* watch, void*) {
    if (WatchNotifiers* notifiers = NotifiersOf(watch))
        notifiers->Enable(dbus_watch_get_enabled(watch));
}

// libdbus dispatches one message at a time and must not be entered again: a message that
// arrives during a handler's own event loop (a run-time error's report) waits for this loop.
bool QtPanelService::MayDispatch() const {
    return !dispatching_ && dbus_connection_get_dispatch_status(bus_) == DBUS_DISPATCH_DATA_REMAINS;
}

// Bytes given to the bus that it has not read yet: what libdbus holds unsent, and what waits in
// the socket (its send queue, as the kernel counts it). A click's commands go out behind them.
long QtPanelService::Unread() const {
    long unread = dbus_connection_get_outgoing_size(bus_);
    int fd = -1;
    int queued = 0;
    if (dbus_connection_get_socket(bus_, &fd) && ioctl(fd, SIOCOUTQ, &queued) == 0) {
        unread += queued;
    }
    return unread;
}

void QtPanelService::DispatchSlice() {
    for (int i = 0; i < kDispatchAtOnce && MayDispatch() && Unread() < kUnreadBound; ++i) {
        dispatching_ = true;
        dbus_connection_dispatch(bus_);
        dispatching_ = false;
    }
    ScheduleDispatch();
}

// The next slice in the loop's next round; while the bus has not read what went before, once it
// has had a moment to (nothing else tells the loop when the bus reads the socket).
void QtPanelService::ScheduleDispatch() {
    // Nothing more is read while any of what was read waits: under a flood, libdbus's own
    // bound (kReceivedBound) let its queue grow to thousands of calls.
    if (WatchNotifiers* reading = read_watch_ ? NotifiersOf(read_watch_) : nullptr) {
        reading->HoldBackReading(dbus_connection_get_dispatch_status(bus_) ==
                                 DBUS_DISPATCH_DATA_REMAINS);
    }
    if (!MayDispatch()) {
        dispatch_later_.stop();
        return;
    }
    const int interval = Unread() < kUnreadBound ? 0 : kLookAgainAfterMs;
    if (!dispatch_later_.isActive() || dispatch_later_.interval() != interval) {
        dispatch_later_.start(interval);
    }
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
