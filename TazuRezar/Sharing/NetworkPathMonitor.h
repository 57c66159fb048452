#pragma once
// Whether any network path is usable, and when that changes. The system one reads Qt's
// network information backend; without a backend, or while it reports reachability as
// unknown, the answer is "unknown" and callers treat the network as usable.

#include <functional>
#include <memory>
#include <optional>

class NetworkPathMonitor {
public:
    virtual ~NetworkPathMonitor() = default;
    // Calls `update` on the creating thread with the current state, then on every change:
    // true (usable), false (not), none (unknown).
    virtual void start(std::function<void(std::optional<bool> usable)> update) = 0;
    virtual void cancel() = 0;

    static std::unique_ptr<NetworkPathMonitor> system();
};
