/*
 * Opens a loopback listening socket on a kernel-chosen port; each Connections call drains the
 * pending connections into a list that is closed only on destruction.
 */
#include "tools/devservice/silent_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devservice {

SilentListener::SilentListener()
{
    // Non-blocking, so accept4 in Connections returns -1 once the queue is empty instead of
    // waiting.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads it back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd_);
        // After a failure fd_ is -1 and port_ stays 0, so Connections accepts nothing and returns
        // 0.
        fd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener()
{
    for (int connection : accepted_)
        close(connection);
    if (fd_ >= 0)
        close(fd_);
}

int SilentListener::Connections()
{
    if (fd_ >= 0) {
        for (int connection; (connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            accepted_.push_back(connection);
    }
    return static_cast<int>(accepted_.size());
}

} // namespace devservice
