/*
 * Hands out opaque BGRA frames at an asked size from still pictures, raw BGRA files and Y4M files,
 * and picks a source from a description string. Every frame ends either in fitFrame or as an image
 * already of the asked size. fitFrame copies an exact-size picture through opaqueBgra, or centres
 * it on white through a BitmapContext. The file sources keep their stream open, index their frames
 * once and read one frame per nextFrame call, with a cursor that wraps when looping. The still
 * source fits all its pictures once per frame size and keeps them cached.
 */
#include "platform/media/FrameSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/media/Drawing.h"
#include "platform/media/FrameSourceV4L2.h"
#include "platform/media/ImageFile.h"

namespace platform::media {

namespace {

// Leaves `error` untouched when the caller passed null, so every failure path can call this
// unconditionally.
void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Copies an image of exactly the frame size as opaque BGRA.
std::shared_ptr<Image> opaqueBgra(const Image& picture) {
    // The two 32-bit formats are read as raw bytes row by row, with BGRX counting as alpha 255 and
    // so copied unchanged apart from the alpha byte.
    auto out = Image::createForOverwrite(picture.width(), picture.height(), PixelFormat::BGRA32);
    if (picture.format() == PixelFormat::BGRX32 || picture.format() == PixelFormat::BGRA32) {
        for (int y = 0; y < picture.height(); ++y) {
            const uint8_t* s = picture.row(y);
            uint8_t* d = out->row(y);
            for (int x = 0; x < picture.width(); ++x, s += 4, d += 4) {
                // A premultiplied pixel laid on white.
                int a = picture.format() == PixelFormat::BGRA32 ? s[3] : 255;
                // Adding 255 − alpha is the over-white composite of a premultiplied pixel: alpha
                // 128 and blue 100 give 100 + 127 = 227.
                d[0] = static_cast<uint8_t>(s[0] + (255 - a));
                d[1] = static_cast<uint8_t>(s[1] + (255 - a));
                d[2] = static_cast<uint8_t>(s[2] + (255 - a));
                d[3] = 255;
            }
        }
        return out;
    }
    // Any other format is read through pixel(), and each sum is clamped to 255 after the same
    // addition.
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* d = out->row(y);
        for (int x = 0; x < picture.width(); ++x, d += 4) {
            Pixel p = picture.pixel(x, y);
            int a = p.a;
            d[0] = static_cast<uint8_t>(std::min(255, p.b + (255 - a)));
            d[1] = static_cast<uint8_t>(std::min(255, p.g + (255 - a)));
            d[2] = static_cast<uint8_t>(std::min(255, p.r + (255 - a)));
            d[3] = 255;
        }
    }
    return out;
}

// Rounds to the nearest integer before clamping, so 254.6 gives 255 and −3.2 gives 0.
uint8_t clampByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// Anything not of exactly the asked size is scaled by the smaller of the two ratios, so it fits
// inside and keeps its aspect. For example, 200 × 100 into 640 × 480 gives ratios 3.2 and 4.8, so
// the scale is 3.2. The picture is drawn 640 × 320 at y = 80, leaving white bands above and below.
std::shared_ptr<Image> fitFrame(const Image& picture, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    if (picture.width() == width && picture.height() == height) return opaqueBgra(picture);
    auto ctx = BitmapContext::create(width, height, 1.0, false, PixelFormat::BGRA32);
    if (!ctx) return nullptr;
    // White goes down first, so the bands around a fitted picture and any transparent parts of it
    // come out white.
    ctx->setFillColor(1, 1, 1, 1);
    ctx->fillAll();
    double scale =
        std::min(static_cast<double>(width) / picture.width(), static_cast<double>(height) / picture.height());
    double w = picture.width() * scale, h = picture.height() * scale;
    ctx->drawImage(picture, (width - w) / 2, (height - h) / 2, w, h);
    // takeImage hands over the context's own pixels, so no copy is made; the context is not drawn
    // into afterwards.
    auto out = ctx->takeImage();
    // Make sure every alpha byte reads opaque.
    for (int y = 0; y < out->height(); ++y) {
        uint8_t* d = out->row(y);
        for (int x = 0; x < out->width(); ++x) d[4 * x + 3] = 255;
    }
    return out;
}

// ---- still pictures --------------------------------------------------------------------------

StillImageFrameSource::StillImageFrameSource(std::vector<std::shared_ptr<Image>> pictures) {
    setPictures(std::move(pictures));
}

// A null picture gives an empty list, and so the grey frames of a source with no pictures.
StillImageFrameSource::StillImageFrameSource(std::shared_ptr<Image> picture) {
    std::vector<std::shared_ptr<Image>> list;
    if (picture) list.push_back(std::move(picture));
    setPictures(std::move(list));
}

// Loads in order and stops at the first failure, answering null with that path in the message;
// pictures already loaded are dropped. An empty path list gives a source with no pictures, which
// shows grey.
std::shared_ptr<StillImageFrameSource> StillImageFrameSource::fromFiles(const std::vector<std::string>& paths,
                                                                        std::string* error) {
    std::vector<std::shared_ptr<Image>> pictures;
    for (const auto& path : paths) {
        auto loaded = loadImage(path);
        if (!loaded) {
            setError(error, path + ": " + loaded.error().message);
            return nullptr;
        }
        pictures.push_back(*loaded);
    }
    return std::make_shared<StillImageFrameSource>(std::move(pictures));
}

// Null pictures are dropped. Clearing the cache and zeroing its size makes the next nextFrame
// refit every picture, and the cursor restarts at the first one.
void StillImageFrameSource::setPictures(std::vector<std::shared_ptr<Image>> pictures) {
    pictures_.clear();
    for (auto& p : pictures)
        if (p) pictures_.push_back(std::move(p));
    fitted_.clear();
    fittedWidth_ = fittedHeight_ = 0;
    next_ = 0;
}

std::shared_ptr<Image> StillImageFrameSource::nextFrame(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // The cache is rebuilt only when the asked size changes, fitting every picture at once. Later
    // frames of the same size cost nothing and hand out the same Image objects again.
    if (width != fittedWidth_ || height != fittedHeight_ || fitted_.empty()) {
        fitted_.clear();
        if (pictures_.empty()) {
            // With no pictures the cache holds one mid-grey opaque frame, so the cursor below
            // always cycles over at least one entry.
            auto grey = Image::create(width, height, PixelFormat::BGRA32);
            grey->fill(Pixel{128, 128, 128, 255});
            fitted_.push_back(grey);
        } else {
            for (const auto& p : pictures_) fitted_.push_back(fitFrame(*p, width, height));
        }
        fittedWidth_ = width;
        fittedHeight_ = height;
    }
    // The cursor walks round the cache: with three pictures it goes 0, 1, 2, 0 and on. The modulo
    // on next_ keeps the index in range whatever next_ holds.
    std::size_t index = next_ % fitted_.size();
    next_ = (index + 1) % fitted_.size();
    return fitted_[index];
}

std::string StillImageFrameSource::description() const {
    if (pictures_.empty()) return "still image (grey)";
    return pictures_.size() == 1 ? "still image" : std::to_string(pictures_.size()) + " still images";
}

// ---- raw BGRA file ---------------------------------------------------------------------------

std::shared_ptr<RawFrameSource> RawFrameSource::open(const std::string& path, int width, int height, bool loop,
                                                     std::string* error) {
    // The size is checked before the file is opened. The 64-bit product keeps width × height from
    // overflowing int before it meets the image limit.
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > Image::kMaxPixels) {
        setError(error, "raw frames need a positive size within the image limits");
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    auto source = std::shared_ptr<RawFrameSource>(new RawFrameSource());
    source->file_.open(path, std::ios::binary);
    if (!source->file_) {
        setError(error, "cannot read " + path);
        return nullptr;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // Only whole frames count. At 640 × 480 a frame is 1,228,800 bytes, so a 3,000,000-byte file
    // holds 2 frames and its last 542,400 bytes are never read. A size that cannot be read fails
    // like a file shorter than one frame.
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    if (ec || size / frameBytes == 0) {
        setError(error, path + " holds no whole " + std::to_string(width) + "x" + std::to_string(height) + " frame");
        return nullptr;
    }
    source->path_ = path;
    source->loop_ = loop;
    source->width_ = width;
    source->height_ = height;
    source->count_ = static_cast<std::size_t>(size / frameBytes);
    return source;
}

std::shared_ptr<Image> RawFrameSource::nextFrame(int width, int height) {
    // Without looping the cursor runs up to count_ and every later call answers null; with looping
    // it wraps to 0 after the last frame. The cursor advances before the read, so a failed read
    // skips that frame.
    if (count_ == 0 || (next_ >= count_ && !loop_)) return nullptr;
    std::size_t index = next_ % count_;
    next_ = index + 1;
    if (loop_) next_ %= count_;
    // Rows of exactly width × 4 bytes make byteCount one file frame, which the seek below uses as
    // the frame stride. BGRX32 means the file's alpha bytes are ignored, and opaqueBgra treats
    // every pixel as opaque.
    auto image = Image::createForOverwrite(width_, height_, PixelFormat::BGRX32, 1.0, width_ * 4);
    // Clears the end-of-file or fail flags left by an earlier read, which would otherwise make the
    // seek and read fail.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(index * image->byteCount()));
    if (!file_.read(reinterpret_cast<char*>(image->data()), static_cast<std::streamsize>(image->byteCount())))
        return nullptr;
    return fitFrame(*image, width, height);
}

std::string RawFrameSource::description() const {
    return "raw file " + std::filesystem::path(path_).filename().string();
}

// ---- Y4M file --------------------------------------------------------------------------------

std::shared_ptr<Y4MFrameSource> Y4MFrameSource::open(const std::string& path, bool loop, std::string* error) {
    auto source = std::shared_ptr<Y4MFrameSource>(new Y4MFrameSource());
    auto& in = source->file_;
    in.open(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot read " + path);
        return nullptr;
    }
    std::string header;
    // The header is the first line and must begin with the signature. The fields after its nine
    // characters are space-separated tokens whose first character is the tag.
    if (!std::getline(in, header) || header.rfind("YUV4MPEG2", 0) != 0) {
        setError(error, path + " is not a YUV4MPEG2 file");
        return nullptr;
    }
    int width = 0, height = 0;
    double interval = 1.0 / 30.0;
    std::string colour = "420jpeg";
    std::istringstream fields(header.substr(9));
    std::string field;
    // Only W, H, C and F are read; other tags are skipped. A non-numeric W, H or F value makes
    // stoi or stod throw, which fails the open.
    while (fields >> field) {
        char tag = field[0];
        std::string value = field.substr(1);
        try {
            if (tag == 'W')
                width = std::stoi(value);
            else if (tag == 'H')
                height = std::stoi(value);
            else if (tag == 'C')
                colour = value;
            else if (tag == 'F') {
                // F holds numerator:denominator frames per second, so the interval is den/num:
                // F30000:1001 gives 1001/30000 ≈ 0.0334 s. A value without a colon or with a
                // non-positive part keeps the 1/30 s default.
                auto colon = value.find(':');
                if (colon != std::string::npos) {
                    double num = std::stod(value.substr(0, colon));
                    double den = std::stod(value.substr(colon + 1));
                    if (num > 0 && den > 0) interval = den / num;
                }
            }
        } catch (...) {
            setError(error, path + ": bad header field " + field);
            return nullptr;
        }
    }
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > Image::kMaxPixels) {
        setError(error, path + ": bad frame size");
        return nullptr;
    }
    // Halved chroma sizes round up, so an odd width of 641 gets 321 chroma columns.
    const std::size_t cw = (static_cast<std::size_t>(width) + 1) / 2;
    const std::size_t ch = (static_cast<std::size_t>(height) + 1) / 2;
    std::size_t chromaW, chromaH;
    // All 4:2:0 variants share one plane layout. 4:2:2 halves only the columns, 4:4:4 halves
    // nothing, and mono has no chroma planes; any other value is refused.
    if (colour == "420" || colour == "420jpeg" || colour == "420paldv" || colour == "420mpeg2") {
        chromaW = cw;
        chromaH = ch;
    } else if (colour == "422") {
        chromaW = cw;
        chromaH = static_cast<std::size_t>(height);
    } else if (colour == "444") {
        chromaW = static_cast<std::size_t>(width);
        chromaH = static_cast<std::size_t>(height);
    } else if (colour == "mono") {
        chromaW = chromaH = 0;
    } else {
        setError(error, path + ": unsupported colour space " + colour);
        return nullptr;
    }
    // These are the plane bytes of one frame: 640 × 480 in 4:2:0 gives 307,200 + 2 × 320 × 240 =
    // 460,800.
    const auto planeBytes =
        static_cast<std::streamoff>(static_cast<std::size_t>(width) * height + 2 * chromaW * chromaH);
    std::error_code ec;
    const auto fileSize = static_cast<std::streamoff>(std::filesystem::file_size(path, ec));
    std::string frameLine;
    // Indexes every frame up front. Each block must start with a FRAME line, and any parameters on
    // that line are ignored. Its planes start where that line ends, and the scan seeks past them
    // to the next marker.
    while (std::getline(in, frameLine)) {
        if (frameLine.rfind("FRAME", 0) != 0) {
            setError(error, path + ": frame header expected");
            return nullptr;
        }
        std::streamoff start = in.tellg();
        if (start < 0 || start + planeBytes > fileSize) break;  // a trailing part frame
        source->offsets_.push_back(start);
        in.seekg(start + planeBytes);
    }
    if (source->offsets_.empty()) {
        setError(error, path + " holds no whole frame");
        return nullptr;
    }
    source->path_ = path;
    source->loop_ = loop;
    source->width_ = width;
    source->height_ = height;
    source->interval_ = interval;
    source->chromaWidth_ = chromaW;
    source->chromaHeight_ = chromaH;
    return source;
}

// Reads one frame's Y, Cb and Cr planes in a single read and converts each pixel. Y = 16 gives
// black and Y = 235 gives 1.164 × 219 ≈ 255, white. With Cb = Cr = 128 the chroma terms vanish and
// the pixel is grey.
std::shared_ptr<Image> Y4MFrameSource::readFrame(std::size_t index) {
    const std::size_t luma = static_cast<std::size_t>(width_) * height_;
    const std::size_t chroma = chromaWidth_ * chromaHeight_;
    std::vector<uint8_t> plane(luma + 2 * chroma);
    // The scan in open leaves the stream at end of file, so the flags are cleared before every
    // seek.
    file_.clear();
    file_.seekg(offsets_[index]);
    if (!file_.read(reinterpret_cast<char*>(plane.data()), static_cast<std::streamsize>(plane.size()))) return nullptr;
    auto image = Image::createForOverwrite(width_, height_, PixelFormat::BGRA32);
    const uint8_t* Y = plane.data();
    const uint8_t* U = Y + luma;
    const uint8_t* V = U + chroma;
    const bool fullRows = chromaHeight_ == static_cast<std::size_t>(height_);
    const bool fullColumns = chromaWidth_ == static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        uint8_t* d = image->row(y);
        // Chroma rows are halved unless the chroma plane is full height (4:2:2 and 4:4:4), and
        // columns likewise unless full width (4:4:4). In 4:2:0, pixel (5, 3) reads chroma sample
        // (2, 1).
        std::size_t cy = fullRows ? static_cast<std::size_t>(y) : static_cast<std::size_t>(y) / 2;
        for (int x = 0; x < width_; ++x, d += 4) {
            double yy = 1.164 * (Y[static_cast<std::size_t>(y) * width_ + x] - 16);
            double u = 0, v = 0;
            // Mono has no chroma, so u and v stay 0 and the output is grey from luma alone.
            if (chroma) {
                std::size_t cx = fullColumns ? static_cast<std::size_t>(x) : static_cast<std::size_t>(x) / 2;
                u = U[cy * chromaWidth_ + cx] - 128.0;
                v = V[cy * chromaWidth_ + cx] - 128.0;
            }
            // Cb (u) drives blue and Cr (v) drives red, while green takes from both.
            d[0] = clampByte(yy + 2.017 * u);
            d[1] = clampByte(yy - 0.392 * u - 0.813 * v);
            d[2] = clampByte(yy + 1.596 * v);
            d[3] = 255;
        }
    }
    return image;
}

std::shared_ptr<Image> Y4MFrameSource::nextFrame(int width, int height) {
    // Same cursor rules as the raw source. A frame already of the asked size is handed out
    // directly instead of being copied by fitFrame.
    if (offsets_.empty() || (next_ >= offsets_.size() && !loop_)) return nullptr;
    std::size_t index = next_ % offsets_.size();
    next_ = index + 1;
    if (loop_) next_ %= offsets_.size();
    auto frame = readFrame(index);
    if (frame && frame->width() == width && frame->height() == height) return frame;  // opaque BGRA already
    return frame ? fitFrame(*frame, width, height) : nullptr;
}

std::string Y4MFrameSource::description() const {
    return "y4m file " + std::filesystem::path(path_).filename().string();
}

// ---- by description --------------------------------------------------------------------------

std::shared_ptr<FrameSource> openFrameSource(const std::string& choice, std::string* error) {
    if (choice.empty()) {
        setError(error, "no frame source given");
        return nullptr;
    }
    // Checked in order. A /dev/video prefix opens a camera at 640 × 480, and a .y4m suffix opens a
    // looping Y4M file. The last ".bgra:" opens a looping raw file, and anything else is a list of
    // picture files.
    if (choice.rfind("/dev/video", 0) == 0) return V4L2FrameSource::open(choice, 640, 480, error);
    auto endsWith = [&](const std::string& s) {
        return choice.size() >= s.size() && choice.compare(choice.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".y4m")) return Y4MFrameSource::open(choice, true, error);
    // The raw path keeps its extension and the size follows the colon. "clip.bgra:320x240" gives
    // the path "clip.bgra", width 320 and height 240, and the separator may be x or X.
    auto raw = choice.rfind(".bgra:");
    if (raw != std::string::npos) {
        std::string size = choice.substr(raw + 6);
        int w = 0, h = 0;
        char x = 0;
        std::istringstream sizeIn(size);
        if (!(sizeIn >> w >> x >> h) || (x != 'x' && x != 'X')) {
            setError(error, "raw frames need a size: PATH.bgra:WIDTHxHEIGHT");
            return nullptr;
        }
        return RawFrameSource::open(choice.substr(0, raw + 5), w, h, true, error);
    }
    std::vector<std::string> paths;
    std::string::size_type start = 0;
    // Splits on ':' and drops empty parts, so "a.png::b.png:" gives a.png and b.png. A choice of
    // only colons gives no paths and so a grey still source. A path containing ':' cannot be given
    // this way.
    while (start <= choice.size()) {
        auto colon = choice.find(':', start);
        std::string part = choice.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!part.empty()) paths.push_back(part);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return StillImageFrameSource::fromFiles(paths, error);
}

}  // namespace platform::media
