// The pictures the `camera` step holds up: each for a second of looking, or until a code was
// read in it; the last one stays.
#include "shell/CameraFeed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tesmora::shell::TimedPictureSource;

struct Feed {
    double now = 0;
    std::uint64_t reads = 0;
    std::vector<std::shared_ptr<platform::Image>> pictures;
    std::unique_ptr<TimedPictureSource> source;

    explicit Feed(int count) {
        for (int i = 0; i < count; ++i) {
            auto p = platform::Image::create(8, 8, platform::PixelFormat::BGRA32);
            const auto v = static_cast<uint8_t>(40 * (i + 1));
            p->fill(platform::Pixel{v, v, v, 255});
            pictures.push_back(p);
        }
        source = std::make_unique<TimedPictureSource>(
            pictures, [this] { return now; }, [this] { return reads; });
    }
    // The picture the camera sees at the time (by its grey level).
    int seen(double at) {
        now = at;
        auto frame = source->nextFrame(8, 8);
        return frame ? frame->pixel(4, 4).r / 40 - 1 : -1;
    }
};

TEST(CameraFeed, EachPictureForASecondOfLookingThenTheLastStays) {
    Feed feed(3);
    // Thirty frames a second: the first picture for one second, then the second.
    int switchedAt = -1;
    for (int frame = 0; frame <= 45; ++frame) {
        const int picture = feed.seen(frame / 30.0);
        if (picture == 1 && switchedAt < 0) switchedAt = frame;
        ASSERT_LE(picture, 1) << frame;
    }
    EXPECT_NEAR(switchedAt, 30, 1);
    // The scanner was closed for ten seconds: the time away does not count, so the second
    // picture, looked at for half a second before, has half a second left.
    EXPECT_EQ(feed.seen(11.5), 1);
    double movedAt = -1;
    for (int frame = 1; frame <= 60 && movedAt < 0; ++frame)
        if (feed.seen(11.5 + frame / 30.0) == 2) movedAt = frame / 30.0;
    EXPECT_GT(movedAt, 0.4);
    EXPECT_LT(movedAt, 0.6);
    // The last one stays.
    for (int frame = 1; frame <= 90; ++frame) EXPECT_EQ(feed.seen(12.5 + frame / 30.0), 2);
}

TEST(CameraFeed, ACodeReadMovesOnAtOnce) {
    Feed feed(2);
    EXPECT_EQ(feed.seen(0), 0);
    EXPECT_EQ(feed.seen(0.1), 0);
    feed.reads = 1;  // the first picture's code was read and stored
    EXPECT_EQ(feed.seen(0.15), 1);
    feed.reads = 2;
    EXPECT_EQ(feed.seen(0.2), 1);
}

}  // namespace
