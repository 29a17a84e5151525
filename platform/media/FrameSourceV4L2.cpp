/*
 * Reads a Video4Linux2 camera through libv4l2, which converts the camera's own format to 24-bit
 * BGR. open checks the device, sets the format and then starts a thread that polls it. The thread
 * converts each whole frame to opaque BGRA and stores it as the latest under the mutex. nextFrame
 * only copies that pointer, so it never waits for the camera. The thread holds a raw pointer to
 * the source, so the destructor joins it before the descriptor is closed and the members go away.
 */
#include "platform/media/FrameSourceV4L2.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media {

namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Retries a libv4l2 ioctl interrupted by a signal, so EINTR is never reported as a failure.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

}  // namespace

std::shared_ptr<V4L2FrameSource> V4L2FrameSource::open(const std::string& devicePath, int width, int height,
                                                       std::string* error) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) {
        setError(error, devicePath + ": no such camera device");
        return nullptr;
    }
    if (!S_ISCHR(st.st_mode)) {
        setError(error, devicePath + " is not a camera device");
        return nullptr;
    }
    // Non-blocking so that a read never waits for a frame. The reading thread waits in poll
    // instead, where it can notice stop_.
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, devicePath + ": " + std::strerror(errno));
        return nullptr;
    }
    // Asked before libv4l2 takes the descriptor, so that a device of another kind is refused
    // quietly.
    v4l2_capability cap{};
    int r;
    do {
        r = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
    } while (r == -1 && errno == EINTR);
    if (r != 0 || !(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        setError(error, devicePath + " is not a video capture device");
        ::close(fd);
        return nullptr;
    }
    if (v4l2_fd_open(fd, 0) < 0) {
        setError(error, devicePath + ": the camera cannot be used");
        ::close(fd);
        return nullptr;
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The driver may change the asked size. The size it answers is kept, and frames of another
    // size are fitted in nextFrame.
    fmt.fmt.pix.width = static_cast<unsigned>(width > 0 ? width : 640);
    fmt.fmt.pix.height = static_cast<unsigned>(height > 0 ? height : 480);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;  // libv4l2 converts from the camera's format
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd, VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
        fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0) {
        setError(error, devicePath + ": the camera offers no picture format that can be read");
        v4l2_close(fd);
        return nullptr;
    }
    auto source = std::shared_ptr<V4L2FrameSource>(new V4L2FrameSource());
    source->path_ = devicePath;
    source->fd_ = fd;
    source->width_ = static_cast<int>(fmt.fmt.pix.width);
    source->height_ = static_cast<int>(fmt.fmt.pix.height);
    // A driver may pad rows beyond width × 3 bytes, so rows are read at this stride and the
    // padding is skipped.
    source->bytesPerLine_ =
        fmt.fmt.pix.bytesperline > 0 ? static_cast<int>(fmt.fmt.pix.bytesperline) : source->width_ * 3;
    // Started last, once every field the loop reads is set.
    source->thread_ = std::thread([raw = source.get()] { raw->readLoop(); });
    return source;
}

V4L2FrameSource::~V4L2FrameSource() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();  // the reading thread wakes at least every 0.1 s
    if (fd_ >= 0) v4l2_close(fd_);
}

void V4L2FrameSource::readLoop() {
    const std::size_t frameBytes = static_cast<std::size_t>(bytesPerLine_) * height_;
    std::vector<uint8_t> buffer(frameBytes);
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        // A timeout or an interrupted poll goes back to check stop_.
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        ssize_t n = v4l2_read(fd_, buffer.data(), buffer.size());
        if (stop_) break;
        // EAGAIN only means no frame was ready on the non-blocking descriptor. Any other error is
        // recorded and the latest frame dropped, so nextFrame answers null, and the thread ends
        // with no further frames.
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            std::lock_guard lock(mutex_);
            error_ = path_ + ": " + std::strerror(errno);
            latest_.reset();
            break;
        }
        if (static_cast<std::size_t>(n) < frameBytes) continue;  // a short read: not a whole frame
        auto image = Image::createForOverwrite(width_, height_, PixelFormat::BGRA32);
        for (int y = 0; y < height_; ++y) {
            const uint8_t* s = buffer.data() + static_cast<std::size_t>(y) * bytesPerLine_;
            uint8_t* d = image->row(y);
            for (int x = 0; x < width_; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
        // Conversion happens outside the lock; only the swap of the latest frame is guarded.
        std::lock_guard lock(mutex_);
        latest_ = std::move(image);
        error_.clear();
    }
}

// The pointer is copied under the lock and fitted outside it, so the reading thread is held up
// only for the copy.
std::shared_ptr<Image> V4L2FrameSource::nextFrame(int width, int height) {
    std::shared_ptr<Image> latest;
    {
        std::lock_guard lock(mutex_);
        latest = latest_;
    }
    if (!latest) return nullptr;
    // Frames are opaque BGRA and never changed once read: one of the asked size is shared.
    if (latest->width() == width && latest->height() == height) return latest;
    return fitFrame(*latest, width, height);
}

std::string V4L2FrameSource::description() const {
    return "camera " + path_;
}

std::string V4L2FrameSource::lastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace platform::media
