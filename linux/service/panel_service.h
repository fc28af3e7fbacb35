// SPDX-License-Identifier: GPL-3.0-or-later
// The panel on the session bus, for scripts: the name org.vorlane.Panel, the object
// /org/vorlane/Panel1 with the interface org.vorlane.Panel1 (linux/service/org.vorlane.Panel1.xml):
// the methods Press, Activate and Follow and read-only properties announced by
// PropertiesChanged, beside the standard Introspectable, Properties and Peer (libdbus answers
// Peer itself).
//
// Responsibilities: answers the calls that the connection's dispatch hands it, presses through
// ScriptedPanel, and after every handler sends PropertiesChanged with the properties that
// changed. Collaborations: a libdbus connection that the receiver commands travel on too (so a
// monitor of org.vorlane.Panel sees the panel's signals from that one sender), and the front end
// behind ScriptedPanel. Libdbus only, no Qt: dispatching the connection from an event loop is
// the front end's part.
//
// Nothing here blocks: the name is asked for without waiting for the answer, and every reply
// and signal goes out through PanelOutgoing, behind the commands posted before it.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

#include "linux/bus/panel_bus.h"
#include "panel/layout.h"

namespace vorlane {

// What the panel shows, as the properties carry it.
struct PanelProperties {
    std::int32_t band_meters = 0;
    std::int32_t centre_hz = 0;
    std::int32_t span_hz = 0;
    std::int32_t scroll_hz = 0;
    std::string mode;  // the chosen option's caption, empty when none is chosen
    std::string gain;
    bool up_visible = false;
    bool down_visible = false;
    std::string call_sign;
    std::uint32_t followed = 0;  // the Follow calls the panel took
};

enum class PressOutcome { Pressed, Hidden, Ended };

struct ServiceMethod;  // a method the service answers, and the arguments it takes

// Where the service's replies and signals go: on the connection that carries the commands,
// behind every command posted before them. Each call takes over the messages given (nullptr is
// allowed: out of memory, nothing goes).
class PanelOutgoing {
  public:
    virtual ~PanelOutgoing() = default;
    // Goes out behind every click so far.
    virtual void Send(DBusMessage* message) = 0;
    // The same, but dropped with the last click when that is dropped: what the click changed.
    virtual void SendWithLastClick(DBusMessage* message) = 0;
    // How many clicks (handlers that posted commands) there have been, and been dropped.
    virtual std::uint64_t Clicks() const = 0;
    virtual std::uint64_t DroppedClicks() const = 0;
    // The answer to a call whose handlers ran after Clicks() was `clicks_before`: `reply`
    // when every one of their clicks has gone to the bus, `instead` when any was dropped.
    virtual void Answer(std::uint64_t clicks_before, DBusMessage* reply, DBusMessage* instead) = 0;
};

// The running panel, as the service sees it.
class ScriptedPanel {
  public:
    virtual ~ScriptedPanel() = default;
    // What a click on the button or option does; it returns once the handler has run.
    virtual PressOutcome Press(ControlId id) = 0;
    // Brings the window to the front, restored and active: a second start on the same settings
    // file asks this of the panel that has it.
    virtual void Activate() = 0;
    // The receiver is now tuned to `centre_hz` by someone else: VorlaneForm::Follow. Pressed
    // when it ran, Ended when the panel runs nothing more.
    virtual PressOutcome Follow(std::int32_t centre_hz) = 0;
    virtual PanelProperties Properties() = 0;
};

class PanelService {
  public:
    // Serves the object on `bus` and asks for the name; sends through `outgoing`. Another panel
    // that holds the name is reported once on stderr; this one goes on, reachable at its unique
    // name.
    PanelService(DBusConnection* bus, PanelOutgoing& outgoing, ScriptedPanel& panel);
    ~PanelService();
    PanelService(const PanelService&) = delete;
    PanelService& operator=(const PanelService&) = delete;

    // After a handler, once its commands are posted: PropertiesChanged with what changed.
    void HandlerEnded();

  private:
    static DBusHandlerResult OnMessage(DBusConnection* bus, DBusMessage* message, void* self);
    static DBusHandlerResult OnParent(DBusConnection* bus, DBusMessage* message, void* self);
    static void OnNameReply(DBusPendingCall* pending, void* self);

    void Answer(DBusMessage* call, const ServiceMethod& method);
    void Press(DBusMessage* call);
    void Follow(DBusMessage* call);
    DBusMessage* Get(DBusMessage* call);
    DBusMessage* GetAll(DBusMessage* call);
    DBusMessage* Introspect(DBusMessage* call);

    DBusConnection* bus_;
    PanelOutgoing& outgoing_;
    ScriptedPanel& panel_;
    PanelProperties shown_;           // as the last PropertiesChanged (or the start) told it
    std::uint64_t dropped_seen_ = 0;  // clicks dropped when shown_ was last told
    DBusPendingCall* name_request_ = nullptr;  // until the bus answers RequestName
    bool object_registered_ = false;
    bool parents_registered_ = false;
};

// The XML of the object's interfaces, as Introspect answers it.
std::string PanelIntrospection();

}  // namespace vorlane
