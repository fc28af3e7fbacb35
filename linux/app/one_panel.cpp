// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/app/one_panel.h"

#include <filesystem>
#include <system_error>

#include "linux/bus/session_bus.h"
#include "linux/service/panel_service.h"
#include "panel/one_panel.h"

namespace vorlane {

namespace {

// The path that every way of naming the file leads to. Links are followed, one to nothing
// included: the panel's write makes the file it names.
std::string CanonicalPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path file = fs::absolute(path, error);
    for (int links = 0; links < 40 && fs::is_symlink(file, error); ++links) {
        const fs::path target = fs::read_symlink(file, error);
        if (error) break;
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    const fs::path canonical = fs::weakly_canonical(file, error);
    return error ? file.lexically_normal().string() : canonical.string();
}

// The one message `bus` answers `call` with, taken over; nothing, and why, when it does not.
DBusMessage* Ask(DBusConnection* bus, DBusMessage* call, std::string& why) {
    if (call == nullptr) {
        why = "out of memory";
        return nullptr;
    }
    DBusMessage* reply = CallWithin(bus, call, kBusAnswerBound, why);
    dbus_message_unref(call);
    return reply;
}

}  // namespace

std::string SettingsFileBusName(const std::string& path) {
    // A name's parts may not begin with a digit: the key follows a letter.
    return std::string(kPanelBusName) + ".File.k" + SettingsFileKey(CanonicalPath(path));
}

std::optional<std::string> AnotherPanelHasTheFile(DBusConnection* bus, const std::string& path) {
    const std::string name = SettingsFileBusName(path);
    DBusMessage* request = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                        DBUS_INTERFACE_DBUS, "RequestName");
    const char* text = name.c_str();
    const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
    if (request != nullptr) {
        dbus_message_append_args(request, DBUS_TYPE_STRING, &text, DBUS_TYPE_UINT32, &flags,
                                 DBUS_TYPE_INVALID);
    }
    std::string why;
    DBusMessage* reply = Ask(bus, request, why);
    if (reply == nullptr) return std::nullopt;  // cannot tell: a panel of its own
    dbus_uint32_t result = 0;
    dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &result, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    if (result != DBUS_REQUEST_NAME_REPLY_EXISTS) return std::nullopt;

    DBusMessage* activated =
        Ask(bus, dbus_message_new_method_call(text, kPanelPath, kPanelInterface, "Activate"), why);
    if (activated == nullptr) return AlreadyRunsLine(path, why);
    dbus_message_unref(activated);
    return AlreadyRunsLine(path);
}

}  // namespace vorlane
