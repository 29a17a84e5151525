#include "platform/foundation/Notification.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: objects that live until exit (the application's delegate, screens held by
    // other singletons) remove their observers from their destructors, which may run after a
    // function-local static here would already be gone.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* object,
                                     Handler handler) {
    if (!handler) return;
    std::lock_guard lock(mutex_);
    entries_.push_back(
        Entry{observer, name, object, std::make_shared<Handler>(std::move(handler)), std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.observer != observer) return false;
        *e.alive = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.observer != observer || e.name != name) return false;
        *e.alive = false;
        return true;
    });
}

void NotificationCenter::postNotification(const std::string& name, const void* object,
                                          std::map<std::string, Value> userInfo) {
    Notification n{name, object, std::move(userInfo)};
    std::vector<Entry> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if ((e.name.empty() || e.name == name) && (!e.object || e.object == object)) targets.push_back(e);
    }
    for (const auto& e : targets) {
        if (!*e.alive) continue;  // removed by an earlier observer of this notification
        (*e.handler)(n);
    }
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void NotificationCenter::removeAllObserversForTesting() {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) *e.alive = false;
    entries_.clear();
}

}  // namespace platform
