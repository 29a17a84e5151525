#pragma once
// What the simulated camera sees in the tesmora program: pictures held in front of the lens,
// each for a while, as a person shows a scanner one code after another.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/FrameSource.h"

namespace tesmora::shell {

// Shows each picture for `seconds` of the given clock, then the next, and moves on at once when
// `reads` counts a code read since the picture came up; the last picture stays. Only the time
// the camera looks counts: a gap between frames longer than kLookingGap (the scanner was closed)
// does not use up a picture's time.
class TimedPictureSource : public platform::media::FrameSource {
public:
    static constexpr double kSecondsPerPicture = 1.0;
    static constexpr double kLookingGap = 0.5;

    TimedPictureSource(std::vector<std::shared_ptr<platform::Image>> pictures, std::function<double()> clock,
                       std::function<std::uint64_t()> reads, double seconds = kSecondsPerPicture);
    // Loads the pictures (PNG or JPEG); null with `error` set when one cannot be read.
    static std::shared_ptr<TimedPictureSource> fromFiles(const std::vector<std::string>& paths,
                                                         std::function<double()> clock,
                                                         std::function<std::uint64_t()> reads, std::string* error);

    std::shared_ptr<platform::Image> nextFrame(int width, int height) override;
    std::string description() const override;
    // The picture on show now (counting from 0).
    std::size_t currentIndex();

private:
    void update();
    std::vector<std::shared_ptr<platform::Image>> pictures_;
    std::vector<std::shared_ptr<platform::Image>> fitted_;  // for the last frame size
    int fittedWidth_ = 0, fittedHeight_ = 0;
    std::function<double()> clock_;
    std::function<std::uint64_t()> reads_;
    double seconds_;
    std::size_t index_ = 0;
    double shownFor_ = 0;   // seconds the current picture was looked at
    double lastLook_ = -1;  // clock at the last frame (none yet: -1)
    std::uint64_t readsWhenShown_ = 0;
};

}  // namespace tesmora::shell
