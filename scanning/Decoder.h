#pragma once
// The decoder: turns one picture, or a rectangle of it, into the text of the QR Code,
// Data Matrix or Aztec symbol it shows. It reduces the rectangle to a small 8-bit grey copy
// (the subset), runs its format readers over it and tells its delegate the outcome.
//
// A decoder serves one decodeImage call. The did-decode and failed-to-decode notices are
// queued on the main run loop and reach the delegate only after decodeImage has returned; the
// queued notice keeps the decoder alive until it is delivered.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "scanning/BarcodeReader.h"

namespace tesmora {

// A rectangle of 32-bit floats, in the picture's points.
struct FloatRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FloatRect&) const = default;
};

struct FloatPoint {
    float x = 0, y = 0;
    bool operator==(const FloatPoint&) const = default;
};

// The outcome of a successful decode: the text, result points (always empty) and the reader
// that read it.
struct DecodeResult {
    std::string text;
    std::vector<FloatPoint> points;
    FormatReader format = FormatReader::QRCode;
};

// The size of the grey subset for a crop: the shorter side is reduced to 360 when it is longer,
// never enlarged; rows are padded to a multiple of 16 bytes.
struct SubsetSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerRow = 0;
    bool operator==(const SubsetSize&) const = default;
};

class Decoder;

// Receives a decoder's notices. Every operation is optional.
class DecoderDelegate {
public:
    virtual ~DecoderDelegate() = default;
    // The subset is ready and the readers are about to run; sent at once.
    virtual void decoderWillDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                                        const std::shared_ptr<platform::Image>& subset) {
        (void)decoder, (void)image, (void)subset;
    }
    // A reader yielded a text; delivered on a later pass of the main run loop.
    virtual void decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                                       const std::shared_ptr<platform::Image>& subset, const DecodeResult& result) {
        (void)decoder, (void)image, (void)subset, (void)result;
    }
    // No reader yielded a text; delivered on a later pass of the main run loop.
    virtual void decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                                            const std::shared_ptr<platform::Image>& subset, const std::string& reason) {
        (void)decoder, (void)image, (void)subset, (void)reason;
    }
    // A possible result point while a reader runs; sent at once. (The reading library in use
    // reports no such points, so this is not sent.)
    virtual void decoderFoundPossibleResultPoint(Decoder& decoder, FloatPoint point) { (void)decoder, (void)point; }
};

class Decoder : public std::enable_shared_from_this<Decoder> {
    struct Key {};

public:
    // Decoders are always shared: a queued notice holds its decoder.
    static std::shared_ptr<Decoder> create(FormatReaderSet readers = FormatReaderSet::standard(),
                                           std::weak_ptr<DecoderDelegate> delegate = {});
    Decoder(Key, FormatReaderSet readers, std::weak_ptr<DecoderDelegate> delegate);

    // The subset size for a crop of the given size (32-bit float arithmetic); with fullSize the
    // crop keeps its own size.
    static SubsetSize subsetSizeFor(float cropWidth, float cropHeight, bool fullSize = false);
    // Whether the subset keeps the crop's own size instead of the reduced one (the last pass
    // over an album photo that the ladder could not read). A whole picture of at least 40 × 40
    // pixels that is not its own subset then gets none: the readers take its rows as they are
    // turned grey, a few at a time, and no grey copy of the photo is held.
    bool fullSize() const { return fullSize_; }
    void setFullSize(bool v) { fullSize_ = v; }
    // Whether the readers see the grey values of the picture's inverted copy (colour values
    // 255 − v, opaque) instead of the picture's own.
    bool inverted() const { return inverted_; }
    void setInverted(bool v) { inverted_ = v; }
    // Whether the picture is a grey subset made by the caller at the decoder's resolution (the
    // album ladder's pictures): the readers then see it as it is, whatever the rectangle.
    bool pictureIsSubset() const { return pictureIsSubset_; }
    void setPictureIsSubset(bool v) { pictureIsSubset_ = v; }
    // How the readers binarize the subset (the passes after the album ladder try others).
    const ReadingOptions& readingOptions() const { return readingOptions_; }
    void setReadingOptions(const ReadingOptions& v) { readingOptions_ = v; }

    // Decodes the part `cropRect` of the picture: stores both, prepares the subset, sends
    // willDecodeImage and returns whether a reader yielded a text. The rectangle is clipped to
    // the picture; a missing picture or an empty (clipped) rectangle reads nothing and gives
    // the failure notice.
    bool decodeImage(const std::shared_ptr<platform::Image>& image, FloatRect cropRect);

    // The two steps of decodeImage.
    void prepareSubset();
    bool decode();

    // Each sends the matching delegate operation.
    void willDecodeImage();
    void didDecodeImage(const DecodeResult& result);
    void failedToDecodeImage(const std::string& reason);
    void resultPointCallback(FloatPoint point);

    std::shared_ptr<DecoderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DecoderDelegate> delegate) { delegate_ = std::move(delegate); }
    const FormatReaderSet& readers() const { return readers_; }
    void setReaders(FormatReaderSet readers) { readers_ = readers; }
    const std::shared_ptr<platform::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<platform::Image> image) { image_ = std::move(image); }
    FloatRect cropRect() const { return cropRect_; }
    void setCropRect(FloatRect rect) { cropRect_ = rect; }
    const std::shared_ptr<platform::Image>& subsetImage() const { return subsetImage_; }
    // The subset's bytes: present from prepareSubset to the end of decode, else null.
    const uint8_t* subsetData() const { return subsetData_; }
    uint32_t subsetWidth() const { return subsetWidth_; }
    uint32_t subsetHeight() const { return subsetHeight_; }
    uint32_t subsetBytesPerRow() const { return subsetBytesPerRow_; }

private:
    std::weak_ptr<DecoderDelegate> delegate_;
    FormatReaderSet readers_;
    bool fullSize_ = false;
    bool inverted_ = false;
    bool pictureIsSubset_ = false;
    // The picture is read row by row at its own size (no subset).
    bool readsRows_ = false;
    ReadingOptions readingOptions_;
    std::shared_ptr<platform::Image> image_;
    FloatRect cropRect_;
    std::shared_ptr<platform::Image> subsetImage_;
    const uint8_t* subsetData_ = nullptr;
    uint32_t subsetWidth_ = 0;
    uint32_t subsetHeight_ = 0;
    uint32_t subsetBytesPerRow_ = 0;
};

}  // namespace tesmora
