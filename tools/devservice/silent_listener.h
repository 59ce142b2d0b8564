#pragma once
// A host that accepts connections on 127.0.0.1 and never answers: what a hung server looks
// like to a client. The kernel completes the connections; nothing is ever read or written.
// Not thread-safe: one thread uses an object.
#include <vector>

namespace devservice {

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; } // 0 when the socket could not be opened

    // Accepts the connections that arrived since the last call and keeps them open, silent;
    // returns how many were accepted in all. Never waits.
    int Connections();

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

} // namespace devservice
