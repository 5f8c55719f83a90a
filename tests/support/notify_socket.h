// The service manager's end of NOTIFY_SOCKET: a datagram socket bound at a
// path, or in the abstract namespace for a name starting with '@'.
#pragma once

#include <string>

class NotifySocket {
public:
    NotifySocket(const std::string& name, int timeoutSeconds);
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool Bound() const { return m_bound; }
    // The next datagram; empty when none came within the time-out.
    std::string Receive();

private:
    int m_fd = -1;
    bool m_bound = false;
};
