/*
 * Keeps the process-wide usage tracker: reports are stamped and appended to an in-memory queue
 * read lazily from a JSON file in the data folder, sent as one JSON POST by dispatch, and written
 * back only by persist. toJson and fromJson are the one format for both the file and the request
 * body. Members that touch the queue take mutex_, and queueChanged_ tells persist whether the file
 * lags the memory. Timer callbacks compare instance() with their captured tracker, so one replaced
 * by resetForTesting does nothing.
 */
#include "platform/foundation/Analytics.h"

#include <curl/curl.h>
#include <memory>

#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace platform {

namespace fs = std::filesystem;
using json = platform::Json;

namespace {

// Returned by reference so resetForTesting can replace the object that shared() hands out.
std::unique_ptr<AnalyticsTracker>& instance() {
    static std::unique_ptr<AnalyticsTracker> t = std::make_unique<AnalyticsTracker>();
    return t;
}

json toJson(const AnalyticsHit& h) {
    // A pageview stores its action under "page". Empty labels and negative values are left out,
    // and fromJson restores them as "" and -1, so a hit round-trips.
    json j{{"type", h.kind == AnalyticsHit::Kind::Event ? "event" : "pageview"}, {"time", h.time}};
    if (h.kind == AnalyticsHit::Kind::Event) {
        j["category"] = h.category;
        j["action"] = h.action;
        if (!h.label.empty()) j["label"] = h.label;
        if (h.value >= 0) j["value"] = h.value;
    } else {
        j["page"] = h.action;
    }
    return j;
}

AnalyticsHit fromJson(const json& j) {
    AnalyticsHit h;
    // Any type other than "pageview", a missing one included, reads as an event.
    h.kind = j.value("type", "") == "pageview" ? AnalyticsHit::Kind::Pageview : AnalyticsHit::Kind::Event;
    h.time = j.value("time", 0.0);
    if (h.kind == AnalyticsHit::Kind::Event) {
        h.category = j.value("category", "");
        h.action = j.value("action", "");
        h.label = j.value("label", "");
        h.value = j.value("value", -1LL);
    } else {
        h.action = j.value("page", "");
    }
    return h;
}

// Returning the full size tells curl the answer's body was consumed; any other count would fail
// the transfer.
size_t discardBody(char*, size_t size, size_t n, void*) {
    return size * n;
}

// POSTs the body; true on a 2xx answer.
bool post(const std::string& url, const std::string& body) {
    // Initialised once, on the first post, and the result remembered: a failure there makes every
    // later post return false.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
    if (!initialised) return false;
    CURL* c = curl_easy_init();
    if (!c) return false;
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // The 10-second limit bounds how long dispatch blocks while it holds the tracker's lock;
    // NOSIGNAL keeps curl from using signals to enforce it.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Only http and https transfers are allowed, so an endpoint with another scheme fails instead
    // of being fetched.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    // A transport error or any status outside 200..299 counts as failure; status stays 0 when no
    // answer arrived.
    return rc == CURLE_OK && status >= 200 && status < 300;
}

}  // namespace

AnalyticsTracker& AnalyticsTracker::shared() {
    return *instance();
}

void AnalyticsTracker::resetForTesting() {
    instance()->timer_.invalidate();
    instance() = std::make_unique<AnalyticsTracker>();
}

fs::path AnalyticsTracker::queueFile() const {
    return Paths::dataDir() / "analytics-queue.json";
}

void AnalyticsTracker::startTracker(const std::string& accountID, double dispatchPeriod) {
    std::lock_guard lock(mutex_);
    // Calling it again replaces the account and the timer instead of adding a second timer.
    started_ = true;
    account_ = accountID;
    timer_.invalidate();
    if (dispatchPeriod > 0) {
        AnalyticsTracker* self = this;
        timer_ = RunLoop::main().every(dispatchPeriod, [self] {
            if (instance().get() == self) self->dispatch();
        });
    }
}

void AnalyticsTracker::stopTracker() {
    std::lock_guard lock(mutex_);
    started_ = false;
    timer_.invalidate();
}

std::vector<AnalyticsHit> AnalyticsTracker::loadQueue() const {
    const fs::path file = queueFile();
    std::error_code ec;
    // symlink_status, so a dangling link is not taken for a missing file; reading it then fails
    // and it is moved aside.
    if (!fs::exists(fs::symlink_status(file, ec))) return {};
    auto hits = [&]() -> Expected<std::vector<AnalyticsHit>> {
        auto text = readFile(file);
        if (!text) return text.error();
        auto j = parseJson(*text);
        if (!j) return j.error();
        if (!j->is_array()) return Error(Error::Kind::Corrupt, "not a list of reports");
        std::vector<AnalyticsHit> out;
        try {
            // Non-object items are skipped; anything fromJson throws turns the whole file into a
            // Corrupt error.
            for (const auto& item : *j)
                if (item.is_object()) out.push_back(fromJson(item));
        } catch (const std::exception& e) {
            return Error(Error::Kind::Corrupt, e.what());
        }
        return out;
    }();
    if (hits) return std::move(*hits);
    auto aside = moveAside(file);
    log("analytics: the queued reports could not be read (" + hits.error().message + ") and are dropped" +
        (aside ? "; kept as " + aside->filename().string() : std::string()));
    return {};
}

bool AnalyticsTracker::saveQueue(const std::vector<AnalyticsHit>& hits) const {
    json a = json::array();
    for (const auto& h : hits) a.push_back(toJson(h));
    return bool(writeFileAtomically(queueFile(), a.dump(), 0600));
}

std::vector<AnalyticsHit>& AnalyticsTracker::queue() {
    // Callers hold mutex_; queueRead_ makes the file be read once, even when that yields an empty
    // queue.
    if (!queueRead_) {
        queue_ = loadQueue();
        queueRead_ = true;
    }
    return queue_;
}

std::vector<AnalyticsHit> AnalyticsTracker::queuedHits() const {
    std::lock_guard lock(mutex_);
    // const_cast because the lazy read may fill queue_; a copy is returned, taken under the lock.
    return const_cast<AnalyticsTracker*>(this)->queue();
}

bool AnalyticsTracker::persist() {
    std::lock_guard lock(mutex_);
    if (!queueChanged_) return true;
    if (queue_.empty()) {
        std::error_code ec;
        fs::remove(queueFile(), ec);
        // If removal fails the flag stays set, so the next persist tries again; a file that is
        // already gone is no error.
        queueChanged_ = bool(ec);
        return !ec;
    }
    const bool saved = saveQueue(queue_);
    queueChanged_ = !saved;
    return saved;
}

bool AnalyticsTracker::enqueue(AnalyticsHit hit) {
    std::lock_guard lock(mutex_);
    if (!started_) return false;
    // The time is set here, over anything the caller passed.
    hit.time = nowSeconds();
    // recorded_ keeps every hit; dispatch clears only the queue.
    recorded_.push_back(hit);
    if (debug_) log("analytics: " + hit.category + " / " + hit.action);
    // queue() may load the file first, so hits saved by an earlier run come before this one.
    queue().push_back(std::move(hit));
    queueChanged_ = true;
    return true;
}

bool AnalyticsTracker::trackEvent(const std::string& category, const std::string& action, const std::string& label,
                                  long long value) {
    if (!started_) return false;  // nothing to build (enqueue checks again under the lock)
    AnalyticsHit h;
    h.kind = AnalyticsHit::Kind::Event;
    h.category = category;
    h.action = action;
    h.label = label;
    h.value = value;
    return enqueue(std::move(h));
}

bool AnalyticsTracker::trackPageview(const std::string& pageName) {
    if (!started_) return false;
    AnalyticsHit h;
    h.kind = AnalyticsHit::Kind::Pageview;
    h.action = pageName;
    return enqueue(std::move(h));
}

bool AnalyticsTracker::dispatch() {
    std::lock_guard lock(mutex_);
    // Counted even when the queue is empty or the post fails.
    ++dispatches_;
    auto& hits = queue();
    if (hits.empty()) return true;
    if (!endpoint_.empty()) {
        json body{{"account", account_}, {"hits", json::array()}};
        for (const auto& h : hits) body["hits"].push_back(toJson(h));
        // All queued hits go in one request; on failure nothing is removed, so the next dispatch
        // resends them all.
        if (!post(endpoint_, body.dump())) {
            log("analytics: dispatch failed; the reports stay queued");
            return false;
        }
    }
    // Reached after a successful post or with no endpoint; queueChanged_ lets the next persist
    // delete the file.
    hits.clear();
    queueChanged_ = true;
    return true;
}

}  // namespace platform
