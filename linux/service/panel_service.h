// SPDX-License-Identifier: GPL-3.0-or-later
// The panel on the session bus, for scripts: org.vorlane.Panel at /org/vorlane/Panel1
// (linux/service/org.vorlane.Panel1.xml). Libdbus only; how it is served, in panel_service.cpp.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

#include "linux/bus/outbox.h"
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

// Answers the calls that the connection's dispatch hands it, and announces what changed.
class PanelService {
  public:
    // Serves the object on the outbox's connection and asks for the name; answers through the
    // outbox. Another panel that holds the name is reported once in the outbox's log; this one
    // goes on, reachable at its unique name.
    PanelService(Outbox& outgoing, ScriptedPanel& panel);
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
    Outbox& outgoing_;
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
