#pragma once
// Usage analytics: events and screen views queued and dispatched to an HTTP endpoint when one is
// set (otherwise dispatch just clears the queue). The queue is read from its file once and kept
// in memory; it is written back when the application leaves the foreground or ends (persist),
// not on every report.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

struct AnalyticsHit {
    enum class Kind { Event, Pageview };
    Kind kind = Kind::Event;
    std::string category;  // events
    std::string action;    // events; the page name for a screen view
    std::string label;     // "" = none
    long long value = -1;  // -1 = none
    double time = 0;       // seconds since 1970
    bool operator==(const AnalyticsHit&) const = default;
};

class AnalyticsTracker {
public:
    static AnalyticsTracker& shared();
    static void resetForTesting();

    // Starts tracking for an account; dispatchPeriod > 0 dispatches that often on the main loop.
    void startTracker(const std::string& accountID, double dispatchPeriod);
    void stopTracker();
    bool isStarted() const { return started_; }
    const std::string& accountID() const { return account_; }
    void setDebug(bool on) { debug_ = on; }
    // POST endpoint for dispatch ("" = none: dispatch only clears the queue).
    void setEndpoint(const std::string& url) { endpoint_ = url; }

    bool trackEvent(const std::string& category, const std::string& action, const std::string& label = "",
                    long long value = -1);
    bool trackPageview(const std::string& pageName);
    // Sends the queue (blocking, short timeout); true when the queue was delivered or cleared.
    bool dispatch();

    // Writes the queue to its file when it changed since it was read or written (the file goes
    // when the queue is empty); true when the file holds the queue.
    bool persist();

    // Everything tracked since start (tests) and the hits still queued.
    const std::vector<AnalyticsHit>& recordedHits() const { return recorded_; }
    std::vector<AnalyticsHit> queuedHits() const;
    std::size_t dispatchCount() const { return dispatches_; }
    std::filesystem::path queueFile() const;

private:
    bool enqueue(AnalyticsHit hit);
    std::vector<AnalyticsHit> loadQueue() const;
    bool saveQueue(const std::vector<AnalyticsHit>& hits) const;
    // The queue, read from the file on first use.
    std::vector<AnalyticsHit>& queue();

    mutable std::mutex mutex_;
    std::atomic<bool> started_{false};  // read without the lock to drop reports early
    bool debug_ = false;
    std::string account_;
    std::string endpoint_;
    TimerHandle timer_;
    std::vector<AnalyticsHit> recorded_;
    std::vector<AnalyticsHit> queue_;
    bool queueRead_ = false;
    bool queueChanged_ = false;
    std::size_t dispatches_ = 0;
};

}  // namespace platform
