// An X server that accepts connections and never answers (a stopped server,
// or something that is not one at all), on display :number in the abstract
// namespace: nothing is left on disk.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace kovatest {

// The listening socket, or -1; connections wait in its backlog, never answered.
inline int listenSilentXServer(int number) {
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::copy(name.begin(), name.end(), address.sun_path + 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(server, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(server, 8) != 0) {
        close(server);
        return -1;
    }
    return server;
}

}  // namespace kovatest
