// SPDX-License-Identifier: GPL-3.0-or-later
// A session manager for the tests: the X session management protocol (XSMP) over libSM and
// libICE, as a desktop's session manager speaks it to every program of the session, with one
// client at a time.
//
//   linux_test_session_manager
//
// Prints the value for SESSION_MANAGER (its local socket) first, then one line per event of
// the client: "registered", "saved 1" (or "saved 0") when the client has done its save, and
// "closed". Reads commands on stdin, one a line:
//   logout   asks the client to save for a logout: SaveYourself, global and local, shutdown
//   die      tells the client to end: Die
// Ends at the end of stdin or on SIGTERM, and leaves no socket behind.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Acts as the manager's end of XSMP in a single thread: main polls stdin, the local listening
// sockets and the accepted connections, and handles whatever is ready. Messages from a client
// reach the callbacks that NewClient hands to libSM, and these answer it and print the event
// lines. A registered client is kept in g_client, which is what the commands from stdin act on.
// The connections in g_connections are the ones polled and flushed. SIGTERM sets g_ended, which
// the loop tests before each wait.
volatile std::sig_atomic_t g_ended = 0;
// Null until a client registers and again after it closes; Command checks it before each use.
SmsConn g_client = nullptr;
std::vector<IceConn> g_connections;

// Flushed at each line, because output to a pipe is otherwise held back in a buffer while the test
// waits for it.
void TellTheTest(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Bool AcceptLocalHost(char* /*host*/) { return True; }

// The earlier ID is ours to free and is otherwise ignored, so a client that gives one is
// registered under a new ID like any other.
Status RegisterClient(SmsConn client, SmPointer, char* previous_id) {
    std::free(previous_id);
    char* id = SmsGenerateClientID(client);
    // The reply needs some ID, so "1" stands in when none could be generated. Freeing a null `id`
    // afterwards does nothing.
    const Status replied =
        SmsRegisterClientReply(client, id != nullptr ? id : const_cast<char*>("1"));
    std::free(id);
    g_client = client;
    TellTheTest("registered");
    return replied;
}

void InteractRequest(SmsConn client, SmPointer, int) { SmsInteract(client); }
void InteractDone(SmsConn, SmPointer, Bool) {}
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// Granted at once: with one client there are no others whose first phase must finish before it.
void SaveYourselfPhase2Request(SmsConn client, SmPointer) { SmsSaveYourselfPhase2(client); }

// Nothing is sent back from here. The client is told to end only by the "die" command, so the test
// decides what follows a save.
void SaveYourselfDone(SmsConn, SmPointer, Bool success) {
    TellTheTest(success ? "saved 1" : "saved 0");
}

// The ICE connection is fetched first, because SmsCleanUp frees the client it is read from. After
// that, the old pointers are only compared.
void CloseConnection(SmsConn client, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(client);
    SmsCleanUp(client);
    if (client == g_client) g_client = nullptr;
    // Without this, closing could start a negotiation with the other side instead of ending the
    // connection directly.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    std::erase(g_connections, ice);
    TellTheTest("closed");
}

// libSM hands over both the properties and the array, so each is freed in turn; none are stored.
void SetProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

// Answers with an empty list, in keeping with SetProperties, which stores nothing.
void GetProperties(SmsConn client, SmPointer) { SmsReturnProperties(client, 0, nullptr); }

// The mask and the callbacks must name the same ten entries, as the mask tells libSM which of them
// are filled in. The nonzero result accepts the client.
Status NewClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    return 1;
}

void Command(const std::string& command) {
    // Comes before the command is looked at, so even an unknown one gives "no client" when nobody
    // is registered.
    if (g_client == nullptr) {
        TellTheTest("no client");
    } else if (command == "logout") {
        SmsSaveYourself(g_client, SmSaveBoth, True, SmInteractStyleNone, False);
    } else if (command == "die") {
        SmsDie(g_client);
    } else {
        TellTheTest("unknown command");
    }
    // ICE buffers what is sent. Without the flush, a request could stay here while main waits in
    // poll with no time limit.
    for (IceConn ice : g_connections) IceFlush(ice);
}

}  // namespace

int main() {
    char error[256] = {};
    if (!SmsInitialize("vorlane-tests", "1.0", NewClient, nullptr, AcceptLocalHost, sizeof error,
                       error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], AcceptLocalHost);
        char* address = IceGetListenConnectionString(listeners[i]);
        // Keeps the listeners whose address begins with "local/"; only these are announced and
        // polled.
        if (std::strncmp(address, "local/", 6) == 0) local.push_back(listeners[i]);
        std::free(address);
    }
    if (local.empty()) {
        std::fputs("no local ICE socket\n", stderr);
        return 1;
    }
    char* address = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
    TellTheTest(address);
    std::free(address);

    struct sigaction on_term {};
    // The handler does no more than set a flag, which is all that is needed to end the loop after
    // poll is interrupted.
    on_term.sa_handler = [](int) { g_ended = 1; };
    sigaction(SIGTERM, &on_term, nullptr);  // without SA_RESTART: poll returns

    // Lives outside the loop because a read may end in the middle of a command: "log" and then
    // "out\n" still make one "logout".
    std::string line;
    while (!g_ended) {
        // The order fixes the indexes used below: stdin at 0, then the listeners, then the
        // connections. With one listener, the first connection is at 2.
        std::vector<pollfd> watched = {{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj listener : local) {
            watched.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        }
        // A copy, since accepting adds to the list and closing removes from it during the pass,
        // which would put it out of step with `watched`.
        const std::vector<IceConn> connections = g_connections;  // as watched
        for (IceConn ice : connections) watched.push_back({IceConnectionNumber(ice), POLLIN, 0});
        // A signal makes poll fail, and going round again tests g_ended.
        if (poll(watched.data(), watched.size(), -1) < 0) continue;

        if (watched[0].revents != 0) {
            char bytes[256];
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            // Zero is the end of stdin and a negative result an error; both end the program.
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) {
                if (bytes[i] != '\n') {
                    line += bytes[i];
                    continue;
                }
                Command(line);
                line.clear();
            }
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (watched[1 + i].revents == 0) continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(local[i], &status);
            // Not in this pass's copy, so it is polled from the next one.
            if (ice != nullptr) g_connections.push_back(ice);
        }
        const std::size_t first = 1 + local.size();
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (watched[first + i].revents == 0) continue;
            // Runs the callbacks for the messages that have come in. CloseConnection may already
            // have removed this connection, in which case the erase below finds nothing.
            if (IceProcessMessages(connections[i], nullptr, nullptr) != IceProcessMessagesSuccess) {
                std::erase(g_connections, connections[i]);
            }
        }
    }
    // Given the full array and not `local`, whose pointers come from it.
    IceFreeListenObjs(count, listeners);  // removes the socket
    return 0;
}
