#pragma once
// Frame sources: where a capture device's pictures come from.
//
// A source hands out frames at the size the capture session asks for (its preset), as 32-bit
// BGRA pictures (opaque, alpha 255). Pictures of another size are fitted: scaled to fit inside
// the frame, centred, on a white background (as a printed page held in front of a lens).
//
// Sources: a still picture or a list of them (shown in turn, one per frame, looping), a raw
// BGRA file and a YUV4MPEG2 (Y4M) file (frame after frame, looping), and a Video4Linux2 camera
// (FrameSourceV4L2.h). The file sources are the default; tests use them together with the
// session's step mode.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Image.h"

namespace platform::media {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next frame at width × height (BGRA32, opaque), or null when the source has none
    // (a failed camera, an exhausted file that does not loop). The frame may be shared (a still
    // picture gives the same image every time): it is read, never changed.
    virtual std::shared_ptr<Image> nextFrame(int width, int height) = 0;
    // Seconds between frames (the source's frame rate).
    virtual double frameInterval() const { return 1.0 / 30.0; }
    // A short description for diagnostics ("still image", "y4m file x.y4m" ...).
    virtual std::string description() const = 0;
    // False when nothing stands behind the source (plain frames of a camera that sees nothing
    // in particular): a screen may say that there is no camera.
    virtual bool seesSomething() const { return true; }
};

// A picture fitted into width × height as the sources do it (BGRA32, white background, the
// picture scaled to fit and centred; a picture of exactly that size is copied as it is).
std::shared_ptr<Image> fitFrame(const Image& picture, int width, int height);

// One still picture or a list of them, one per frame in turn (looping). An empty list gives
// plain mid-grey frames (a camera looking at nothing in particular).
class StillImageFrameSource : public FrameSource {
public:
    explicit StillImageFrameSource(std::vector<std::shared_ptr<Image>> pictures = {});
    explicit StillImageFrameSource(std::shared_ptr<Image> picture);
    // Loads pictures from files (PNG or JPEG); null with `error` set when one cannot be read.
    static std::shared_ptr<StillImageFrameSource> fromFiles(const std::vector<std::string>& paths,
                                                            std::string* error = nullptr);

    std::shared_ptr<Image> nextFrame(int width, int height) override;
    std::string description() const override;
    bool seesSomething() const override { return !pictures_.empty(); }

    // Replaces the pictures (the next frame shows the first one).
    void setPictures(std::vector<std::shared_ptr<Image>> pictures);
    // Which picture the next frame shows.
    std::size_t nextIndex() const { return next_; }

private:
    std::vector<std::shared_ptr<Image>> pictures_;
    std::vector<std::shared_ptr<Image>> fitted_;  // cache for the last size
    int fittedWidth_ = 0, fittedHeight_ = 0;
    std::size_t next_ = 0;
};

// A raw file of frames, each width × height × 4 bytes of B, G, R, A with rows of 4 × width
// bytes, one after the other. A trailing part frame is ignored.
class RawFrameSource : public FrameSource {
public:
    // Null with `error` set when the file cannot be read, the size is not positive or the file
    // holds no whole frame.
    static std::shared_ptr<RawFrameSource> open(const std::string& path, int width, int height, bool loop = true,
                                                std::string* error = nullptr);
    std::shared_ptr<Image> nextFrame(int width, int height) override;
    std::string description() const override;
    std::size_t frameCount() const { return count_; }

private:
    RawFrameSource() = default;
    std::string path_;
    std::ifstream file_;  // frames are read when they are shown
    int width_ = 0, height_ = 0;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    bool loop_ = true;
};

// A YUV4MPEG2 file: the header's width, height, frame rate and colour space (420 variants,
// 422, 444 and mono; 8-bit), then "FRAME" blocks of planar Y, Cb, Cr. Converted to BGRA with
// the BT.601 limited-range matrix.
class Y4MFrameSource : public FrameSource {
public:
    // Null with `error` set for a missing file, a bad header, an unsupported colour space or a
    // file without a whole frame.
    static std::shared_ptr<Y4MFrameSource> open(const std::string& path, bool loop = true,
                                                std::string* error = nullptr);
    std::shared_ptr<Image> nextFrame(int width, int height) override;
    double frameInterval() const override { return interval_; }
    std::string description() const override;
    std::size_t frameCount() const { return offsets_.size(); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    Y4MFrameSource() = default;
    std::shared_ptr<Image> readFrame(std::size_t index);
    std::string path_;
    std::ifstream file_;                   // frames are read when they are shown
    std::vector<std::streamoff> offsets_;  // where each frame's planes start
    std::size_t chromaWidth_ = 0, chromaHeight_ = 0;
    std::size_t next_ = 0;
    bool loop_ = true;
    int width_ = 0, height_ = 0;
    double interval_ = 1.0 / 30.0;
};

// A source chosen by a description: a Video4Linux2 device ("/dev/video0"), a .y4m file, a raw
// file "PATH.bgra:WIDTHxHEIGHT", or picture files separated by ':' (PNG or JPEG). Null with
// `error` set when it cannot be opened.
std::shared_ptr<FrameSource> openFrameSource(const std::string& choice, std::string* error = nullptr);

}  // namespace platform::media
