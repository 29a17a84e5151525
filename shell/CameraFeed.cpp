/*
 * Shows a list of still pictures to a frame consumer, one at a time. Each call to nextFrame or
 * currentIndex first runs update, which adds the time since the last look to the current picture's
 * time and moves to the next picture when that time is used up or the read count changed.
 * nextFrame then returns that picture fitted to the asked size, from a cache kept per size.
 */
#include "shell/CameraFeed.h"

#include "platform/media/ImageFile.h"

namespace tesmora::shell {

TimedPictureSource::TimedPictureSource(std::vector<std::shared_ptr<platform::Image>> pictures,
                                       std::function<double()> clock, std::function<std::uint64_t()> reads,
                                       double seconds)
    : pictures_(std::move(pictures)), clock_(std::move(clock)), reads_(std::move(reads)), seconds_(seconds) {}

std::shared_ptr<TimedPictureSource> TimedPictureSource::fromFiles(const std::vector<std::string>& paths,
                                                                  std::function<double()> clock,
                                                                  std::function<std::uint64_t()> reads,
                                                                  std::string* error) {
    std::vector<std::shared_ptr<platform::Image>> pictures;
    for (const auto& path : paths) {
        auto loaded = platform::loadImage(path);
        // The first unreadable file ends the load, and the pictures already read are dropped.
        if (!loaded) {
            if (error) *error = "cannot read " + path + ": " + loaded.error().message;
            return nullptr;
        }
        pictures.push_back(*loaded);
    }
    if (pictures.empty()) {
        if (error) *error = "no pictures";
        return nullptr;
    }
    // No seconds are passed, so each picture shows for kSecondsPerPicture.
    return std::make_shared<TimedPictureSource>(std::move(pictures), std::move(clock), std::move(reads));
}

void TimedPictureSource::update() {
    const double now = clock_ ? clock_() : 0;
    const std::uint64_t reads = reads_ ? reads_() : 0;
    // The first look only records the clock and the read count; it counts no time.
    if (lastLook_ < 0) {
        lastLook_ = now;
        readsWhenShown_ = reads;
        return;
    }
    const double gap = now - lastLook_;
    // With one-second pictures and looks at 0, 0.4, 0.8 and 1.2, shownFor_ reaches 1.2 and the
    // picture changes; a 2-second gap adds nothing.
    if (gap > 0 && gap <= kLookingGap) shownFor_ += gap;
    lastLook_ = now;
    const bool last = index_ + 1 >= pictures_.size();
    if (!last && (reads != readsWhenShown_ || shownFor_ >= seconds_)) {
        ++index_;
        shownFor_ = 0;
    }
    // Kept even when the picture stays, so the next look counts only newer reads.
    readsWhenShown_ = reads;
}

// Asking for the index also advances time, as a frame would.
std::size_t TimedPictureSource::currentIndex() {
    update();
    return index_;
}

std::shared_ptr<platform::Image> TimedPictureSource::nextFrame(int width, int height) {
    if (width <= 0 || height <= 0 || pictures_.empty()) return nullptr;
    update();
    // Every picture is refitted together, so fitted_ keeps the same positions as pictures_ and
    // index_ points into both.
    if (width != fittedWidth_ || height != fittedHeight_ || fitted_.empty()) {
        fitted_.clear();
        for (const auto& p : pictures_) fitted_.push_back(platform::media::fitFrame(*p, width, height));
        fittedWidth_ = width;
        fittedHeight_ = height;
    }
    return fitted_[index_];
}

std::string TimedPictureSource::description() const {
    return pictures_.size() == 1 ? "still image" : std::to_string(pictures_.size()) + " still images, one at a time";
}

}  // namespace tesmora::shell
