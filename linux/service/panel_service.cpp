// SPDX-License-Identifier: GPL-3.0-or-later
// The panel on the session bus: the name org.vorlane.Panel, the object /org/vorlane/Panel1 with
// the interface org.vorlane.Panel1: the methods Press, Activate and Follow and read-only
// properties announced by PropertiesChanged, beside the standard Introspectable, Properties and
// Peer (libdbus answers Peer itself).
//
// The service answers the calls that the connection's dispatch hands it, presses through
// ScriptedPanel, and after every handler sends PropertiesChanged with the properties that
// changed. The receiver commands travel on the same connection (so a monitor of
// org.vorlane.Panel sees the panel's signals from that one sender). No Qt: dispatching the
// connection from an event loop is the front end's part.
//
// Nothing here blocks: the name is asked for without waiting for the answer, and every reply
// and signal goes out through the outbox, behind the commands posted before it.
#include "linux/service/panel_service.h"

#include <array>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlane {

// linux/service/org.vorlane.Panel1.xml, as the build reads it in.
extern const char kPanelInterfaceXml[];

// The calls the service answers itself, with the arguments each takes.
struct ServiceMethod {
    // Answer switches over these values, so a new call needs a value here, a row in kMethods and a
    // case in that switch.
    enum class Call { Press, Activate, Follow, Get, GetAll, Set, Introspect } call;
    const char* interface;
    const char* member;
    // Compared as a whole with the message's signature before a handler runs. The handlers rely on
    // that: they read their arguments without looking at the result of dbus_message_get_args.
    const char* signature;
    const char* takes;  // the arguments in words, for a call that gives others
};

namespace {

// A script can tell the failures apart by these names; the texts sent along with them are for
// people to read.
constexpr char kErrorNoSuchControl[] = "org.vorlane.Panel1.Error.NoSuchControl";
constexpr char kErrorNotPressable[] = "org.vorlane.Panel1.Error.NotPressable";
constexpr char kErrorHidden[] = "org.vorlane.Panel1.Error.Hidden";
constexpr char kErrorEnded[] = "org.vorlane.Panel1.Error.Ended";
constexpr char kErrorBusStalled[] = "org.vorlane.Panel1.Error.BusStalled";

using Call = ServiceMethod::Call;

// clang-format off
constexpr std::array<ServiceMethod, 7> kMethods = {{
    {Call::Press,      kPanelInterface,               "Press",      "s",   "one string, the control's name or caption"},
    {Call::Activate,   kPanelInterface,               "Activate",   "",    "no arguments"},
    {Call::Follow,     kPanelInterface,               "Follow",     "i",   "one int32, the receiver's centre in Hz"},
    {Call::Get,        DBUS_INTERFACE_PROPERTIES,     "Get",        "ss",  "two strings, an interface and a property name"},
    {Call::GetAll,     DBUS_INTERFACE_PROPERTIES,     "GetAll",     "s",   "one string, an interface name"},
    {Call::Set,        DBUS_INTERFACE_PROPERTIES,     "Set",        "ssv", "an interface, a property name and a value (ssv)"},
    {Call::Introspect, DBUS_INTERFACE_INTROSPECTABLE, "Introspect", "",    "no arguments"},
}};
// clang-format on

const ServiceMethod* FindMethod(DBusMessage* call) {
    // libdbus also matches a call that carries no interface field, on the member alone. The seven
    // member names all differ, so the row found does not depend on the order of the table.
    for (const ServiceMethod& method : kMethods) {
        if (dbus_message_is_method_call(call, method.interface, method.member)) return &method;
    }
    return nullptr;
}

using Field = std::variant<std::int32_t PanelProperties::*, std::uint32_t PanelProperties::*,
                           bool PanelProperties::*, std::string PanelProperties::*>;
// Ties a name on the bus to the member of PanelProperties that holds the value. The member's type
// picks the comparison in Changed and the overload of AppendValue, and with it the type on the
// bus. A property of a type that Field lacks needs a new alternative there and an overload of its
// own.
struct Property {
    const char* name;
    Field field;
};

// clang-format off
constexpr std::array<Property, 10> kProperties = {{
    {"Band",        &PanelProperties::band_meters},
    {"CenterHz",    &PanelProperties::centre_hz},
    {"SpanHz",      &PanelProperties::span_hz},
    {"ScrollHz",    &PanelProperties::scroll_hz},
    {"Mode",        &PanelProperties::mode},
    {"Gain",        &PanelProperties::gain},
    {"UpVisible",   &PanelProperties::up_visible},
    {"DownVisible", &PanelProperties::down_visible},
    {"CallSign",    &PanelProperties::call_sign},
    {"Followed",    &PanelProperties::followed},
}};
// clang-format on

const Property* FindProperty(std::string_view name) {
    // The match is exact, case included: "gain" does not find Gain, and Get turns the null into an
    // UnknownProperty error.
    for (const Property& property : kProperties) {
        if (name == property.name) return &property;
    }
    return nullptr;
}

// The visit unpacks the member pointer with its real type, so numbers compare by value and strings
// by content.
bool Changed(const PanelProperties& before, const PanelProperties& now, const Field& field) {
    return std::visit([&](auto member) { return before.*member != now.*member; }, field);
}

// `signature` names the single type inside the variant and has to agree with `type`. `value` is
// the address of the value; for a string that is the address of the char pointer, not of the
// characters. The variant must be closed before anything else is appended to `iter`.
void AppendVariant(DBusMessageIter* iter, int type, const char* signature, const void* value) {
    DBusMessageIter variant;
    dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(iter, &variant);
}

void AppendValue(DBusMessageIter* iter, std::int32_t value) {
    const dbus_int32_t v = value;
    AppendVariant(iter, DBUS_TYPE_INT32, DBUS_TYPE_INT32_AS_STRING, &v);
}

void AppendValue(DBusMessageIter* iter, std::uint32_t value) {
    const dbus_uint32_t v = value;
    AppendVariant(iter, DBUS_TYPE_UINT32, DBUS_TYPE_UINT32_AS_STRING, &v);
}

void AppendValue(DBusMessageIter* iter, bool value) {
    // libdbus reads a whole dbus_bool_t, 32 bits wide, through the pointer it gets. The address of
    // a C++ bool would not do, hence the copy.
    const dbus_bool_t v = value ? TRUE : FALSE;
    AppendVariant(iter, DBUS_TYPE_BOOLEAN, DBUS_TYPE_BOOLEAN_AS_STRING, &v);
}

// The bus takes only valid UTF-8; a call sign from a hand-edited file may be anything.
void AppendValue(DBusMessageIter* iter, const std::string& value) {
    // libdbus takes a C string, which ends at the first NUL, so the text is cut there. With no
    // NUL, find gives npos and substr keeps everything.
    std::string text = value.substr(0, value.find('\0'));
    if (!dbus_validate_utf8(text.c_str(), nullptr)) {
        for (char& c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        }
    }
    const char* v = text.c_str();
    AppendVariant(iter, DBUS_TYPE_STRING, DBUS_TYPE_STRING_AS_STRING, &v);
}

// Writes the value as a variant, the form that both the reply to Get and the second half of a
// dictionary entry need.
void AppendProperty(DBusMessageIter* iter, const PanelProperties& values, const Field& field) {
    std::visit([&](auto member) { AppendValue(iter, values.*member); }, field);
}

// a{sv} of the given properties.
void AppendProperties(DBusMessageIter* iter, const PanelProperties& values,
                      const std::vector<const Property*>& properties) {
    // With no properties the array is still opened and closed, which gives a well-formed empty
    // dictionary; GetAll depends on that. Containers close from the inside out: the variant, its
    // entry, then the array.
    DBusMessageIter array;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &array);
    for (const Property* property : properties) {
        DBusMessageIter entry;
        // A dictionary entry takes no signature here: libdbus wants null for it, as the array's
        // "{sv}" already fixes the types.
        dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &property->name);
        AppendProperty(&entry, values, property->field);
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(iter, &array);
}

// The strings are copied into the message, so callers can pass temporaries. The new message
// belongs to the caller, which hands it to the outbox.
DBusMessage* Error(DBusMessage* call, const char* name, const std::string& text) {
    return dbus_message_new_error(call, name, text.c_str());
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The path below `parent` on the way to the panel's object ("/org" below "/"); empty when the
// panel's object does not lie below `parent`.
std::string_view ChildOnTheWay(std::string_view parent) {
    // For "/" the part above is empty, the rest is "org/vorlane/Panel1" and the answer "org". For
    // "/org/vorlane" the rest is "Panel1", which has no further slash and comes back whole.
    const std::string_view path = kPanelPath;
    const std::string_view above = parent == "/" ? "" : parent;
    // The slash test turns away "/or", which begins the path's text but is no parent of it. The
    // size test comes first, so that the index stays inside the path; it also turns away the
    // panel's own path.
    if (path.substr(0, above.size()) != above || path.size() <= above.size() ||
        path[above.size()] != '/') {
        return {};
    }
    const std::string_view rest = path.substr(above.size() + 1);
    return rest.substr(0, rest.find('/'));
}

// Shared by the panel's object and the paths above it. The Properties interface is kept apart
// because those upper paths do not answer it.
constexpr char kStandardInterfaces[] =
    R"xml(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)xml";

// The arguments here repeat the signatures in kMethods (ss, s and ssv) and the order in which
// HandlerEnded fills the signal; a change in one place needs the same change in the other.
constexpr char kPropertiesInterface[] = R"xml(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="props" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)xml";

// `inside` goes in as it is, without escaping, so it has to be well-formed XML already.
std::string NodeXml(const std::string& inside) {
    return std::string(DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE) + "<node>\n" + inside +
           "</node>\n";
}

}  // namespace

std::string PanelIntrospection() {
    // The interface element of the installed file, from its first "<interface" to its end.
    const std::string_view file = kPanelInterfaceXml;
    // The file must hold both tags: without "<interface" substr would throw. rfind gives where the
    // closing tag begins, so its 12 characters are added: a start of 50 and an end of 900 give a
    // slice of 862. Whatever stands around the element is dropped, since NodeXml supplies the node
    // and the doctype.
    const std::string_view end_tag = "</interface>";
    const std::size_t start = file.find("<interface");
    const std::size_t end = file.rfind(end_tag);
    std::string panel(file.substr(start, end + end_tag.size() - start));
    return NodeXml(std::string(kStandardInterfaces) + kPropertiesInterface + "  " + panel + "\n");
}

// The panel must be able to answer Properties() already: that first reading is what HandlerEnded
// compares with later. The paths are registered before the name is asked for, so whoever reaches
// the panel by its name finds the object in place.
PanelService::PanelService(Outbox& outgoing, ScriptedPanel& panel)
    : bus_(outgoing.Connection()), outgoing_(outgoing), panel_(panel), shown_(panel.Properties()) {
    static const DBusObjectPathVTable object = {
        nullptr, &PanelService::OnMessage, nullptr, nullptr, nullptr, nullptr};
    static const DBusObjectPathVTable parents = {
        nullptr, &PanelService::OnParent, nullptr, nullptr, nullptr, nullptr};
    // libdbus hands `this` back to the callbacks as `self`, so the service must stay at one
    // address while it is registered. The results are kept so that the destructor takes back only
    // what was registered.
    object_registered_ = dbus_connection_register_object_path(bus_, kPanelPath, &object, this);
    // A fallback on "/" is offered calls for any path below it, not only the panel's parents;
    // OnParent sorts out which of them it answers.
    parents_registered_ = dbus_connection_register_fallback(bus_, "/", &parents, this);

    DBusMessage* request = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                        DBUS_INTERFACE_DBUS, "RequestName");
    if (request == nullptr) return;
    const char* name = kPanelBusName;
    // If the name is taken, the bus refuses at once instead of queueing this panel. Queued, it
    // could be handed the name much later, when the other panel ends.
    const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
    dbus_message_append_args(request, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    // The answer comes through the connection's dispatch; start-up never waits for it.
    if (dbus_connection_send_with_reply(bus_, request, &name_request_, DBUS_TIMEOUT_INFINITE) &&
        name_request_ != nullptr) {
        // On a closed connection libdbus reports success but leaves the pending call null, hence
        // the second test. The callback holds a bare `this`, so the destructor has to cancel a
        // request that is still open.
        dbus_pending_call_set_notify(name_request_, &PanelService::OnNameReply, this, nullptr);
    }
    // The connection keeps its own reference to a message it has queued, so this one is released
    // whether the send worked or not.
    dbus_message_unref(request);
}

PanelService::~PanelService() {
    // Still set only if the answer has not come. Cancelling keeps OnNameReply from running on a
    // destroyed service; it does not give up the reference, so the unref follows.
    if (name_request_ != nullptr) {
        dbus_pending_call_cancel(name_request_);
        dbus_pending_call_unref(name_request_);
    }
    if (object_registered_) dbus_connection_unregister_object_path(bus_, kPanelPath);
    if (parents_registered_) dbus_connection_unregister_object_path(bus_, "/");
}

void PanelService::OnNameReply(DBusPendingCall* pending, void* self) {
    auto* service = static_cast<PanelService*>(self);
    // The reply is taken before the pending call is released, because the call owns it until then.
    // After this it belongs to this function, which releases it at the end. Clearing name_request_
    // keeps the destructor from releasing the call a second time.
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(service->name_request_);
    service->name_request_ = nullptr;
    if (reply == nullptr) return;
    DBusError error;
    dbus_error_init(&error);
    dbus_uint32_t result = 0;
    // The first test is true when the bus answered with an error. The second fills `error` itself
    // when the answer does not carry a uint32, so both cases end in one report.
    if (dbus_set_error_from_message(&error, reply) ||
        !dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &result, DBUS_TYPE_INVALID)) {
        service->outgoing_.Log().Report(std::string("the session bus gave no name ") +
                                        kPanelBusName + " (" +
                                        (error.message ? error.message : "") +
                                        "); scripts reach this panel only at its "
                                        "unique name");
        // Only this branch finds `error` set; in the others there is nothing to free.
        dbus_error_free(&error);
    } else if (result != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER &&
               result != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
        // The object stays registered, so calls sent to the unique name are answered all the same.
        service->outgoing_.Log().Report(std::string("another panel holds ") + kPanelBusName +
                                        " on the session bus; scripts reach that one, and this "
                                        "one sends its commands as before");
    }
    dbus_message_unref(reply);
}

// Works by comparing two states, not by recording events: a value that changes and changes back
// within one handler is not announced. If only CenterHz differs from shown_, the signal carries
// only CenterHz.
void PanelService::HandlerEnded() {
    const PanelProperties now = panel_.Properties();
    // An announcement dropped with its click leaves a listener behind: the next one tells all.
    const bool tell_all = outgoing_.DroppedClicks() != dropped_seen_;
    // With 2 seen before and a count of 3 now, all ten properties go out. If the count is still 3
    // at the next call, that one is back to differences only.
    dropped_seen_ = outgoing_.DroppedClicks();
    std::vector<const Property*> changed;
    for (const Property& property : kProperties) {
        if (tell_all || Changed(shown_, now, property.field)) changed.push_back(&property);
    }
    if (changed.empty()) return;
    // Stored before the signal is on its way; a signal lost with its click shows up in the dropped
    // count, not here.
    shown_ = now;
    DBusMessage* signal =
        dbus_message_new_signal(kPanelPath, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged");
    if (signal == nullptr) return;
    DBusMessageIter iter;
    dbus_message_iter_init_append(signal, &iter);
    const char* interface = kPanelInterface;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface);
    AppendProperties(&iter, now, changed);
    // Every change is sent with its value, so no name is listed as invalidated. The empty array
    // has to be there all the same, as the third argument of the signal.
    DBusMessageIter invalidated;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING,
                                     &invalidated);
    dbus_message_iter_close_container(&iter, &invalidated);
    // Tied to the click whose handler has just ended, so listeners hear of the new state behind
    // the commands that brought it about.
    outgoing_.SendWithLastClick(signal);
}

DBusHandlerResult PanelService::OnMessage(DBusConnection*, DBusMessage* message, void* self) {
    // A row found here means the call counts as handled, even if the answer turns out to be an
    // error.
    const ServiceMethod* method = FindMethod(message);
    if (method == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // libdbus: UnknownMethod
    static_cast<PanelService*>(self)->Answer(message, *method);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// A call of one of the methods, with exactly the arguments the method takes: libdbus would let
// extra ones pass unseen.
void PanelService::Answer(DBusMessage* call, const ServiceMethod& method) {
    // Press with "ss" or Follow with "u" ends here, and the text names both what the method takes
    // and what came. Past this point the argument pointers that the handlers fill are set.
    if (!dbus_message_has_signature(call, method.signature)) {
        outgoing_.Send(Error(call, DBUS_ERROR_INVALID_ARGS,
                             std::string(method.member) + " takes " + method.takes + ", not " +
                                 Quoted(dbus_message_get_signature(call))));
        return;
    }
    // Press and Follow send their own answers, because the outcome decides which one. Get, GetAll
    // and Introspect only build a message and leave the sending to this switch.
    switch (method.call) {
        case Call::Press: Press(call); return;
        case Call::Activate:
            panel_.Activate();
            outgoing_.Send(dbus_message_new_method_return(call));
            return;
        case Call::Follow: Follow(call); return;
        case Call::Get: outgoing_.Send(Get(call)); return;
        case Call::GetAll: outgoing_.Send(GetAll(call)); return;
        case Call::Set:
            // Given for any interface and property name, known or not: neither is looked at.
            outgoing_.Send(Error(call, DBUS_ERROR_PROPERTY_READ_ONLY,
                                 "the panel's properties are read-only; Press a control to change "
                                 "them"));
            return;
        case Call::Introspect: outgoing_.Send(Introspect(call)); return;
    }
}

DBusMessage* PanelService::Introspect(DBusMessage* call) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    const std::string xml = PanelIntrospection();
    const char* text = xml.c_str();
    // The text is copied into the message, so `xml` can go when the function returns.
    if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    return reply;
}

void PanelService::Press(DBusMessage* call) {
    const char* name = nullptr;
    // `name` points into `call` and holds only as long as the message does.
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    const ControlSpec* control = FindControl(name);
    if (control == nullptr) {
        outgoing_.Send(Error(call, kErrorNoSuchControl,
                             "no control is named or captioned " + Quoted(name) +
                                 " (names such as Meter40, Up, ModeRTTY, RFGainMin10; captions "
                                 "such as 40M, >, RTTY, -10 dB)"));
        return;
    }
    if (control->kind == ControlKind::Frame || control->kind == ControlKind::Label) {
        outgoing_.Send(Error(call, kErrorNotPressable,
                             Quoted(control->name) + " is a " +
                                 (control->kind == ControlKind::Frame ? "frame" : "label") +
                                 ": there is nothing to press"));
        return;
    }
    // Read before the press, because the press itself posts commands. The outbox needs the earlier
    // count to tell what this press added.
    const std::uint64_t clicks_before = outgoing_.Clicks();
    switch (panel_.Press(control->id)) {
        case PressOutcome::Pressed:
            // Both possible replies are made now, and the outbox decides between them by what
            // became of the commands: a plain return, or BusStalled when they were dropped. The
            // panel has carried out the press in either case.
            outgoing_.Answer(clicks_before, dbus_message_new_method_return(call),
                             Error(call, kErrorBusStalled,
                                   "the panel pressed " + Quoted(control->name) +
                                       ", but the session bus took nothing for a while and its "
                                       "commands were dropped: the receiver did not get them"));
            return;
        case PressOutcome::Hidden:
            outgoing_.Send(Error(call, kErrorHidden,
                                 Quoted(control->name) + " (" + Quoted(control->caption) +
                                     ") is hidden: the window already stands at the band's edge"));
            return;
        // The other two outcomes have returned by now, so the error below belongs to Ended alone.
        case PressOutcome::Ended: break;
    }
    outgoing_.Send(Error(call, kErrorEnded, "the panel has ended; it presses nothing more"));
}

void PanelService::Follow(DBusMessage* call) {
    dbus_int32_t centre_hz = 0;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &centre_hz, DBUS_TYPE_INVALID);
    // 0 and negative values never reach the panel. The int32 argument sets the upper limit at
    // 2,147,483,647 Hz.
    if (centre_hz <= 0) {
        outgoing_.Send(Error(
            call, DBUS_ERROR_INVALID_ARGS,
            "Follow takes the receiver's centre in Hz, above 0, not " + std::to_string(centre_hz)));
        return;
    }
    // By ScriptedPanel's contract Follow gives only Pressed or Ended, so whatever is not Ended
    // counts as taken.
    if (panel_.Follow(centre_hz) == PressOutcome::Ended) {
        outgoing_.Send(Error(call, kErrorEnded, "the panel has ended; it follows nothing more"));
        return;
    }
    // A caller that asked for no reply (the bridge) gets none.
    if (!dbus_message_get_no_reply(call)) outgoing_.Send(dbus_message_new_method_return(call));
}

DBusMessage* PanelService::Get(DBusMessage* call) {
    const char* interface = nullptr;
    const char* name = nullptr;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                          DBUS_TYPE_INVALID);
    // The D-Bus specification lets a caller leave the interface name empty, and only the panel's
    // interface has properties here, so both forms lead to the same table.
    if (std::strcmp(interface, kPanelInterface) != 0 && interface[0] != '\0') {
        return Error(call, DBUS_ERROR_UNKNOWN_INTERFACE,
                     "the panel's properties are on " + std::string(kPanelInterface) + ", not on " +
                         Quoted(interface));
    }
    const Property* property = FindProperty(name);
    if (property == nullptr) {
        return Error(call, DBUS_ERROR_UNKNOWN_PROPERTY,
                     "the panel has no property " + Quoted(name));
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (reply == nullptr) return nullptr;
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    // Read from the panel at this moment, not from shown_, so an answer can be ahead of the last
    // PropertiesChanged.
    AppendProperty(&iter, panel_.Properties(), property->field);
    return reply;
}

DBusMessage* PanelService::GetAll(DBusMessage* call) {
    const char* interface = nullptr;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (reply == nullptr) return nullptr;
    // Stays empty for a foreign interface, where Get would answer with an error.
    std::vector<const Property*> all;
    // Another interface (the standard ones included) has no properties: an empty answer.
    if (std::strcmp(interface, kPanelInterface) == 0 || interface[0] == '\0') {
        for (const Property& property : kProperties) all.push_back(&property);
    }
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    AppendProperties(&iter, panel_.Properties(), all);
    return reply;
}

// Introspection of the paths above the panel's object, so that a bus browser finds it.
DBusHandlerResult PanelService::OnParent(DBusConnection*, DBusMessage* message, void* self) {
    // On these paths only Introspect is answered; other calls go back to libdbus.
    if (!dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* path = dbus_message_get_path(message);
    const std::string_view child = ChildOnTheWay(path ? path : "");
    // Empty for a path off the way, such as "/foo", and for the panel's own path, which OnMessage
    // serves.
    if (child.empty()) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // Each reply names just one child: "/" lists org, "/org" lists vorlane, and "/org/vorlane"
    // lists Panel1, where OnMessage takes over.
    const std::string xml = NodeXml(std::string(kStandardInterfaces) + "  <node name=\"" +
                                    std::string(child) + "\"/>\n");
    DBusMessage* reply = dbus_message_new_method_return(message);
    const char* text = xml.c_str();
    if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    static_cast<PanelService*>(self)->outgoing_.Send(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace vorlane
