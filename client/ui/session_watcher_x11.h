// Idle time from the X server's screensaver extension, for an X11 desktop
// whose session offers no D-Bus service that tells it. Available only when
// the client runs on X11 and the server has the extension.
#pragma once

#include <optional>

#include "session_watcher_idle.h"

class CX11IdleSource : public IIdleSource {
public:
    bool Available() const override;
    // Answers at once: the query is one short round trip to the X server.
    void Ask(Answer done) override;

private:
    // Whether the server has the extension, learnt on first use.
    mutable std::optional<bool> m_extension;
};
