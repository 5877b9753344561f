// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

// Panels with a StatusNotifierItem host on a session bus of the test's own (a
// real dbus-daemon), as a desktop's panels are: each one claims the hosts'
// registry, queued behind the one that holds it. Where the system has no such bus (Windows),
// available() is false and there is nothing to drive.
class Panels {
public:
    Panels();
    ~Panels();

    // Starts the bus and points the session bus of this process at it; call
    // before anything in the process looks at the session bus.
    bool start();
    bool available() const;

    // Panel n: claims the registry (taking it over when it is free, else
    // queued behind the holder), its host registered or not.
    void open(int n, bool host = true);
    // Panel n ends: it leaves the bus, and the next in the queue takes over.
    void close(int n);
    // Panel n's host comes or goes, its registry staying.
    void setHost(int n, bool host);
    // Panel n holds the registry now.
    bool holds(int n) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
