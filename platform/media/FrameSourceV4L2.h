#pragma once
// A live camera through Video4Linux2 (libv4l2, which converts the camera's own pixel format).
// Frames are read on a background thread; nextFrame hands out the newest one, fitted to the
// size asked for. Opening fails cleanly (null and a message) when the device is missing or
// is not a video capture device.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/FrameSource.h"

namespace platform::media {

class V4L2FrameSource : public FrameSource {
public:
    // Opens the device and starts reading, asking for width × height (the driver may choose
    // another size; frames are fitted). Null with `error` set when it cannot.
    static std::shared_ptr<V4L2FrameSource> open(const std::string& devicePath, int width = 640, int height = 480,
                                                 std::string* error = nullptr);
    ~V4L2FrameSource() override;

    // The newest frame read (null until the first one has arrived or after a read error).
    std::shared_ptr<Image> nextFrame(int width, int height) override;
    std::string description() const override;
    // The size the driver delivers.
    int captureWidth() const { return width_; }
    int captureHeight() const { return height_; }
    // The last read error ("" while reading works).
    std::string lastError() const;

private:
    V4L2FrameSource() = default;
    void readLoop();

    std::string path_;
    int fd_ = -1;
    int width_ = 0, height_ = 0, bytesPerLine_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::shared_ptr<Image> latest_;
    std::string error_;
};

}  // namespace platform::media
