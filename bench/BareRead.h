#pragma once
// The bare reading-library call the decoders make, for benches that set a pass of the
// application against it: zxing-cpp over an 8-bit grey picture with the decoders' settings (the
// three formats, the hybrid binarizer, no downscaled passes).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/media/Image.h"

namespace bench {

inline ZXing::DecodeHints decoderHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix | ZXing::BarcodeFormat::Aztec);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    hints.setTryDownscale(false);
    return hints;
}

// Whether the library reads a symbol in a Grey8 picture.
inline bool bareRead(const platform::Image& grey, const ZXing::DecodeHints& hints) {
    const ZXing::ImageView view(grey.data(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, grey.stride());
    return !ZXing::ReadBarcodes(view, hints).empty();
}

}  // namespace bench
