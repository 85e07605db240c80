// mqtt-publish HOST PORT TOPIC PAYLOAD: publishes PAYLOAD retained, at QoS 1,
// on a loop of its own, as comcd drives libmosquitto: a non-blocking connect,
// then select() on the client's socket and the library's read, write and
// housekeeping steps. Ends with 0 once the broker has acknowledged it.
// Winsock tells of a failed non-blocking connect as an exception on the
// socket, never as writable: the loop watches for that too.
#include <mosquitto.h>
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Message {
    const char* topic;
    const char* payload;
    bool acknowledged = false;
    bool ended = false;
};

void on_connect(mosquitto* client, void* context, int result) {
    auto* message = static_cast<Message*>(context);
    if (result != 0) {
        std::fprintf(stderr, "mqtt-publish: refused: %s\n", mosquitto_connack_string(result));
        message->ended = true;
        return;
    }
    mosquitto_publish(client, nullptr, message->topic,
                      static_cast<int>(std::strlen(message->payload)), message->payload, 1, true);
}

void on_publish(mosquitto* client, void* context, int) {
    static_cast<Message*>(context)->acknowledged = true;
    mosquitto_disconnect(client);
}

void on_disconnect(mosquitto*, void* context, int) {
    static_cast<Message*>(context)->ended = true;
}

// One turn of the loop: waits up to a second for the socket, then lets the
// library read, write and keep the session alive.
bool turn(mosquitto* client) {
    SOCKET socket = static_cast<SOCKET>(mosquitto_socket(client));
    if (socket == INVALID_SOCKET) {
        return false;
    }
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &readable);
    FD_SET(socket, &failed);
    if (mosquitto_want_write(client)) {
        FD_SET(socket, &writable);
    }
    timeval second{1, 0};
    if (select(0, &readable, &writable, &failed, &second) == SOCKET_ERROR) {
        return false;
    }
    if (FD_ISSET(socket, &failed)) {
        std::fprintf(stderr, "mqtt-publish: the connection failed\n");
        return false;
    }
    if (FD_ISSET(socket, &readable) && mosquitto_loop_read(client, 1) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    if (FD_ISSET(socket, &writable) && mosquitto_loop_write(client, 1) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    return mosquitto_loop_misc(client) == MOSQ_ERR_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: mqtt-publish HOST PORT TOPIC PAYLOAD\n");
        return 2;
    }
    Message message{argv[3], argv[4]};
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, &message);
    mosquitto_connect_callback_set(client, on_connect);
    mosquitto_publish_callback_set(client, on_publish);
    mosquitto_disconnect_callback_set(client, on_disconnect);
    int result = mosquitto_connect_async(client, argv[1], std::atoi(argv[2]), 60);
    if (result != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "mqtt-publish: connect: %s\n", mosquitto_strerror(result));
        return 1;
    }
    while (!message.ended && turn(client)) {
    }
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    if (!message.acknowledged) {
        std::fprintf(stderr, "mqtt-publish: not acknowledged\n");
        return 1;
    }
    std::printf("published\n");
    return 0;
}
