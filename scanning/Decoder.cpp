#include "scanning/Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "scanning/Filter.h"

namespace tesmora {

using platform::Image;
using platform::PixelFormat;

namespace {

constexpr const char* kFailureReasonKey = "Decoder BarcodeDetectionFailure";

// The crop rectangle clipped to the picture (in points); empty when nothing is left.
FloatRect clippedToPicture(FloatRect rect, const Image& image) {
    const float pictureWidth = static_cast<float>(image.pointWidth());
    const float pictureHeight = static_cast<float>(image.pointHeight());
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height) ||
        !(rect.width > 0) || !(rect.height > 0))
        return {};
    const float x0 = std::max(rect.x, 0.0f);
    const float y0 = std::max(rect.y, 0.0f);
    const float x1 = std::min(rect.x + rect.width, pictureWidth);
    const float y1 = std::min(rect.y + rect.height, pictureHeight);
    if (!(x1 > x0) || !(y1 > y0)) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// dest[i] = row[columns[i]]. Byte stores may alias anything, so the loop works on plain local
// pointers to keep the column table and the count out of memory reloads.
void sampleColumns(const uint8_t* __restrict row, const uint32_t* __restrict columns, uint8_t* __restrict dest,
                   uint32_t count) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint8_t a = row[columns[i]], b = row[columns[i + 1]];
        const uint8_t c = row[columns[i + 2]], d = row[columns[i + 3]];
        dest[i] = a;
        dest[i + 1] = b;
        dest[i + 2] = c;
        dest[i + 3] = d;
    }
    for (; i < count; ++i) dest[i] = row[columns[i]];
}

// Whether this crop is the whole picture, taken at its own pixel size.
bool isWholePicture(const Image& image, const FloatRect& crop, const SubsetSize& size) {
    return crop.x == 0 && crop.y == 0 && crop.width == static_cast<float>(image.pointWidth()) &&
           crop.height == static_cast<float>(image.pointHeight()) &&
           size.width == static_cast<uint32_t>(image.width()) && size.height == static_cast<uint32_t>(image.height());
}

// Whether the subset of this crop is the grey picture itself: the whole picture, taken at its
// own pixel size.
bool isSubsetAlready(const Image& image, const FloatRect& crop, const SubsetSize& size) {
    return image.format() == PixelFormat::Grey8 && isWholePicture(image, crop, size);
}

// The least width and height of a picture read at its own size without a subset: where the
// readers' black and white is made from the rows (see BarcodeReader::read).
constexpr uint32_t kLeastRowsSide = 40;

}  // namespace

std::shared_ptr<Decoder> Decoder::create(FormatReaderSet readers, std::weak_ptr<DecoderDelegate> delegate) {
    return std::make_shared<Decoder>(Key{}, readers, std::move(delegate));
}

Decoder::Decoder(Key, FormatReaderSet readers, std::weak_ptr<DecoderDelegate> delegate)
    : delegate_(std::move(delegate)), readers_(readers) {}

SubsetSize Decoder::subsetSizeFor(float cropWidth, float cropHeight, bool fullSize) {
    if (!(cropWidth > 0) || !(cropHeight > 0) || !std::isfinite(cropWidth) || !std::isfinite(cropHeight)) return {};
    // In 32-bit floats, as the sizes are defined: 1000 × 700 gives 514 × 360 this way.
    const float scale = fullSize ? 1.0f : std::min(1.0f, std::max(360.0f / cropWidth, 360.0f / cropHeight));
    const float width = cropWidth * scale;
    const float height = cropHeight * scale;
    SubsetSize size;
    size.width = width >= 4294967295.0f ? 0 : static_cast<uint32_t>(width);
    size.height = height >= 4294967295.0f ? 0 : static_cast<uint32_t>(height);
    size.bytesPerRow = (size.width + 15) & ~uint32_t{15};
    return size;
}

bool Decoder::decodeImage(const std::shared_ptr<Image>& image, FloatRect cropRect) {
    image_ = image;
    cropRect_ = cropRect;
    try {
        prepareSubset();
    } catch (const std::exception&) {
        platform::log("Caught unknown exception!");
        subsetImage_.reset();
        subsetData_ = nullptr;
    }
    willDecodeImage();
    return decode();
}

void Decoder::prepareSubset() {
    subsetImage_.reset();
    subsetData_ = nullptr;
    subsetWidth_ = subsetHeight_ = subsetBytesPerRow_ = 0;
    readsRows_ = false;
    if (!image_) return;
    const FloatRect crop = clippedToPicture(cropRect_, *image_);
    SubsetSize size = subsetSizeFor(crop.width, crop.height, fullSize_);
    const bool asItIs = pictureIsSubset_ && !inverted_ && image_->format() == PixelFormat::Grey8;
    if (asItIs) {
        size.width = static_cast<uint32_t>(image_->width());
        size.height = static_cast<uint32_t>(image_->height());
        size.bytesPerRow = (size.width + 15) & ~uint32_t{15};
    }
    if (size.width == 0 || size.height == 0) return;
    const float scale = fullSize_ ? 1.0f : std::min(1.0f, std::max(360.0f / crop.width, 360.0f / crop.height));

    if (asItIs || (!inverted_ && isSubsetAlready(*image_, crop, size))) {
        // A grey picture made at the decoder's resolution (the album ladder's), or one taken
        // whole at its own pixel size, is its own subset: every subset pixel is the picture
        // pixel under its centre.
        subsetWidth_ = size.width;
        subsetHeight_ = size.height;
        subsetBytesPerRow_ = size.bytesPerRow;
        if (image_->stride() == static_cast<int>(size.bytesPerRow)) {
            subsetImage_ = image_;
        } else {
            auto subset = Image::createForOverwrite(static_cast<int>(size.width), static_cast<int>(size.height),
                                                    PixelFormat::Grey8, 1.0, static_cast<int>(size.bytesPerRow));
            for (uint32_t j = 0; j < size.height; ++j) {
                std::memcpy(subset->row(static_cast<int>(j)), image_->row(static_cast<int>(j)), size.width);
                std::memset(subset->row(static_cast<int>(j)) + size.width, 0, size.bytesPerRow - size.width);
            }
            subsetImage_ = std::move(subset);
        }
        subsetData_ = subsetImage_->data();
        return;
    }

    const auto toGrey = inverted_ ? Filter::invertedGreyRow : Filter::greyRow;
    if (fullSize_ && isWholePicture(*image_, crop, size) && size.width >= kLeastRowsSide &&
        size.height >= kLeastRowsSide) {
        // The photo at its own size: its rows are turned grey as the readers ask for them.
        subsetWidth_ = size.width;
        subsetHeight_ = size.height;
        readsRows_ = true;
        return;
    }

    // Every byte of each row is written below: the pixels, then the padding (cleared).
    auto subset = Image::createForOverwrite(static_cast<int>(size.width), static_cast<int>(size.height),
                                            PixelFormat::Grey8, 1.0, static_cast<int>(size.bytesPerRow));
    // A plain scaled draw without interpolation: each subset pixel takes the picture pixel
    // under its centre.
    const float pixelsPerPoint = static_cast<float>(image_->scale());
    const int lastX = image_->width() - 1;
    const int lastY = image_->height() - 1;
    std::vector<uint32_t> columns(size.width);
    for (uint32_t i = 0; i < size.width; ++i) {
        const float x = (crop.x + (static_cast<float>(i) + 0.5f) / scale) * pixelsPerPoint;
        columns[i] = static_cast<uint32_t>(std::clamp(static_cast<int>(std::floor(x)), 0, lastX));
    }
    // Colour rows are first turned grey over the columns in use (a straight run), then sampled;
    // when the columns are that run itself (no reduction), the grey run is the subset row.
    const PixelFormat format = image_->format();
    const uint32_t firstColumn = columns.front();
    const uint32_t runLength = columns.back() - firstColumn + 1;
    const bool straight = runLength == size.width;
    for (uint32_t& column : columns) column -= firstColumn;
    const size_t bytesPerPixel = static_cast<size_t>(image_->bytesPerPixel());
    std::vector<uint8_t> greyRow((format == PixelFormat::Grey8 && !inverted_) || straight ? 0 : runLength);
    for (uint32_t j = 0; j < size.height; ++j) {
        const float y = (crop.y + (static_cast<float>(j) + 0.5f) / scale) * pixelsPerPoint;
        const uint8_t* src =
            image_->row(std::clamp(static_cast<int>(std::floor(y)), 0, lastY)) + firstColumn * bytesPerPixel;
        uint8_t* dest = subset->row(static_cast<int>(j));
        if (straight) {
            toGrey(src, dest, size.width, format);
        } else {
            const uint8_t* grey = src;
            if (format != PixelFormat::Grey8 || inverted_) {
                toGrey(src, greyRow.data(), runLength, format);
                grey = greyRow.data();
            }
            sampleColumns(grey, columns.data(), dest, size.width);
        }
        std::memset(dest + size.width, 0, size.bytesPerRow - size.width);
    }
    subsetWidth_ = size.width;
    subsetHeight_ = size.height;
    subsetBytesPerRow_ = size.bytesPerRow;
    subsetImage_ = std::move(subset);
    subsetData_ = subsetImage_->data();
}

bool Decoder::decode() {
    std::optional<BarcodeReading> reading;
    if (subsetData_) {
        const GreyView view{subsetData_, static_cast<int>(subsetWidth_), static_cast<int>(subsetHeight_),
                            static_cast<int>(subsetBytesPerRow_)};
        reading = BarcodeReader::read(view, readers_, readingOptions_);
    } else if (readsRows_ && image_) {
        const Image& picture = *image_;
        const auto toGrey = inverted_ ? Filter::invertedGreyRow : Filter::greyRow;
        const GreyRows rows{static_cast<int>(subsetWidth_), static_cast<int>(subsetHeight_),
                            [&](int y, uint8_t* out) { toGrey(picture.row(y), out, subsetWidth_, picture.format()); }};
        reading = BarcodeReader::read(rows, readers_, readingOptions_);
    }
    subsetData_ = nullptr;
    readsRows_ = false;

    auto self = shared_from_this();
    if (reading) {
        DecodeResult result{std::move(reading->text), {}, reading->format};
        platform::RunLoop::main().post([self, result = std::move(result)] { self->didDecodeImage(result); });
        return true;
    }
    std::string reason = platform::L(kFailureReasonKey);
    if (reason == kFailureReasonKey) reason.clear();
    platform::RunLoop::main().post([self, reason = std::move(reason)] { self->failedToDecodeImage(reason); });
    return false;
}

void Decoder::willDecodeImage() {
    if (auto delegate = delegate_.lock()) delegate->decoderWillDecodeImage(*this, image_, subsetImage_);
}

void Decoder::didDecodeImage(const DecodeResult& result) {
    if (auto delegate = delegate_.lock()) {
        const DecodeResult copy = result;
        delegate->decoderDidDecodeImage(*this, image_, subsetImage_, copy);
    }
}

void Decoder::failedToDecodeImage(const std::string& reason) {
    if (auto delegate = delegate_.lock()) delegate->decoderFailedToDecodeImage(*this, image_, subsetImage_, reason);
}

void Decoder::resultPointCallback(FloatPoint point) {
    if (auto delegate = delegate_.lock()) delegate->decoderFoundPossibleResultPoint(*this, point);
}

}  // namespace tesmora
