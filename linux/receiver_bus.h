// Where the panel's commands travel on D-Bus: one broadcast signal per command on the session
// bus, from the object path kReceiverPath, interface kReceiverInterface, member kMessageName
// (core/commands.h), with the arguments (int32 command code, int32 value) and no destination.
// Every program with a match rule for the signal gets every command, in the order of posting.
#pragma once

namespace vorlane {

inline constexpr char kReceiverPath[] = "/org/vorlane/Receiver1";
inline constexpr char kReceiverInterface[] = "org.vorlane.Receiver1";
inline constexpr char kCommandSignature[] = "ii";

}  // namespace vorlane
