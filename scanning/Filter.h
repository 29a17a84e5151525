#pragma once
// Image filters used by both scan paths to make the derived pictures they decode besides the
// picture itself: the inverted copy and the sharpened copy (brightness, overlay with black and
// a Laplacian sharpening kernel).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/media/Image.h"

namespace tesmora {

class Filter {
public:
    Filter() = delete;

    // The picture redrawn unscaled into plain 8-bit RGBA (R, G, B, A; premultiplied alpha),
    // rows of exactly 4 × width bytes, scale 1. The layout the kernel step assumes.
    static std::shared_ptr<platform::Image> deinterlacedImageFromImage(const std::shared_ptr<platform::Image>& image);

    // A copy whose three colour bytes of every pixel are moved by `value` and clamped to
    // 0 … 255; the fourth byte is kept. Same format, size, stride and scale as the input.
    // (A grey picture has its one byte moved.)
    static std::shared_ptr<platform::Image> brightness(const std::shared_ptr<platform::Image>& image, int value);

    // The redrawn picture sharpened by the kernel (0 −1 0 / −1 5 −1 / 0 −1 0); RGBA, scale 1.
    static std::shared_ptr<platform::Image> laplacian(const std::shared_ptr<platform::Image>& image);

    // The kernel step over 4-byte pixels in rows of 4 × width bytes: bytes 0 to 2 of every pixel
    // off the border get the kernel's sum over the input, clamped to 0 … 255; byte 3 of every
    // pixel and the border pixels get their input values. A picture under 3 pixels wide or
    // high is copied unchanged. bitsPerPixel and bitsPerComponent are accepted and not used.
    static void performLaplacian(const uint8_t* inData, uint8_t* outData, int width, int height, int bitsPerPixel,
                                 int bitsPerComponent);

    // The inverted copy: same size and format, colour values 255 − v, opaque.
    static std::shared_ptr<platform::Image> invertedImage(const std::shared_ptr<platform::Image>& image);
    // The same written into `into` when it has the picture's size, format and stride (and is
    // not the picture itself), else into a new image; answers the image written. For a caller
    // that inverts every camera frame into the same buffer.
    static std::shared_ptr<platform::Image> invertedImage(const std::shared_ptr<platform::Image>& image,
                                                          std::shared_ptr<platform::Image> into);

    // The grey copy of a camera frame's square (BGRX or BGRA bytes, the fourth byte ignored) as
    // the decoder turns colour into grey, (77 R + 150 G + 29 B + 128) / 256, and, when
    // `invertedGrey` is given, the grey copy of its inverted copy, in one pass: `grey.width()` ×
    // `grey.height()` pixels from rows `bytesPerRow` apart into Grey8 images of that size. The
    // decoder reads these exactly as it reads the colour square and its inverted copy.
    static void greyCopies(const uint8_t* bgrx, int bytesPerRow, platform::Image& grey,
                           platform::Image* invertedGrey = nullptr);

    // One row of the decoder's grey values of a picture: `count` pixels of the format from `src`
    // into `dest`, colour as (77 R + 150 G + 29 B + 128) / 256 with premultiplied colour laid
    // over white by its alpha, grey bytes as they are. And the grey values of the picture's
    // inverted copy (colour values 255 − v, opaque): (65408 − 77 R − 150 G − 29 B) / 256, grey
    // bytes 255 − v.
    static void greyRow(const uint8_t* src, uint8_t* dest, size_t count, platform::PixelFormat format);
    static void invertedGreyRow(const uint8_t* src, uint8_t* dest, size_t count, platform::PixelFormat format);

    // Row y of the picture redrawn as plain RGBA (see deinterlacedImageFromImage) with its colour
    // bytes through the sharpened copy's colour map (brightness +70, then the overlay with
    // black): 4 × width bytes into `out`.
    static void sharpeningColoursRow(const platform::Image& image, int y, uint8_t* out);

    // The sharpened copy: brightness +70, then an overlay with black (a value v becomes 0 up to
    // 127 and 2v − 255 above), then the Laplacian. RGBA, same pixel size, scale 1.
    static std::shared_ptr<platform::Image> sharpenedImage(const std::shared_ptr<platform::Image>& image);
};

}  // namespace tesmora
