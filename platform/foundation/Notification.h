#pragma once
// Notification centre: synchronous broadcast of named notifications to observers.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
    std::string name;
    const void* object = nullptr;
    std::map<std::string, Value> userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    static NotificationCenter& defaultCenter();

    // Calls handler for notifications of that name ("" = any name) from that object (nullptr =
    // any object). The observer pointer only identifies the entry for removal.
    void addObserver(const void* observer, const std::string& name, const void* object, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);
    // Delivers synchronously, in registration order. Observers added during delivery get the
    // next notification; observers removed during delivery are not called any more.
    void postNotification(const std::string& name, const void* object = nullptr,
                          std::map<std::string, Value> userInfo = {});
    std::size_t observerCount() const;
    void removeAllObserversForTesting();

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<bool> alive;
    };
    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform
