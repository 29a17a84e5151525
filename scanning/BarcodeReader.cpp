#define ZX_USE_UTF8 1
#include "scanning/BarcodeReader.h"

#include <exception>

#include <ZXing/ReadBarcode.h>

#include "platform/foundation/Log.h"

namespace tesmora {

FormatReaderSet::FormatReaderSet(std::initializer_list<FormatReader> readers) {
    for (FormatReader reader : readers) insert(reader);
}

FormatReaderSet FormatReaderSet::standard() {
    return {FormatReader::QRCode, FormatReader::DataMatrix, FormatReader::Aztec};
}

int FormatReaderSet::size() const {
    return (bits_ & 1) + ((bits_ >> 1) & 1) + ((bits_ >> 2) & 1);
}

namespace {

constexpr FormatReader kOrder[] = {FormatReader::QRCode, FormatReader::DataMatrix, FormatReader::Aztec};

ZXing::BarcodeFormat libraryFormat(FormatReader reader) {
    switch (reader) {
    case FormatReader::QRCode: return ZXing::BarcodeFormat::QRCode;
    case FormatReader::DataMatrix: return ZXing::BarcodeFormat::DataMatrix;
    case FormatReader::Aztec: return ZXing::BarcodeFormat::Aztec;
    }
    return ZXing::BarcodeFormat::None;
}

int rank(ZXing::BarcodeFormat format) {
    for (int i = 0; i < 3; ++i)
        if (libraryFormat(kOrder[i]) == format) return i;
    return -1;
}

// The library's options for our readers: only the formats asked for (never its default of
// every format), the hybrid (local average) binarizer, and no extra passes over downscaled
// copies: the picture is already reduced to the size the readers should see.
ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats) {
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    hints.setTryDownscale(false);
    return hints;
}

// The text as UTF-8; byte sequences that are not UTF-8 become U+FFFD.
std::string validUtf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= in.size();
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(in[i + k]);
            ok = (cc >> 6) == 2;
            cp = cp << 6 | (cc & 0x3f);
        }
        if (ok && len > 1) {
            static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        }
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

std::optional<BarcodeReading> BarcodeReader::read(const GreyView& picture, const FormatReaderSet& readers) {
    if (readers.empty() || !picture.data || picture.width <= 0 || picture.height <= 0 ||
        picture.bytesPerRow < picture.width)
        return std::nullopt;
    try {
        ZXing::BarcodeFormats formats;
        for (FormatReader reader : kOrder)
            if (readers.contains(reader)) formats |= libraryFormat(reader);
        const ZXing::ImageView view(picture.data, picture.width, picture.height, ZXing::ImageFormat::Lum,
                                    picture.bytesPerRow);

        // One pass over the picture runs all readers on a single binarised bitmap; the reader
        // that comes last in the order decides, as if each had run on its own.
        const ZXing::Results results = ZXing::ReadBarcodes(view, hintsFor(formats));
        const ZXing::Result* winner = nullptr;
        int winnerRank = -1;
        int sameFormat = 0;
        for (const ZXing::Result& result : results) {
            if (!result.isValid()) continue;
            const int r = rank(result.format());
            if (r > winnerRank) {
                winner = &result;
                winnerRank = r;
                sameFormat = 1;
            } else if (r == winnerRank) {
                ++sameFormat;
            }
        }
        if (!winner) return std::nullopt;
        BarcodeReading reading{{}, kOrder[winnerRank]};
        if (sameFormat > 1) {
            // Several symbols of the deciding format: the lone reader of that format would give
            // the one it meets first, which the combined pass does not tell; ask it.
            const ZXing::Result single = ZXing::ReadBarcode(view, hintsFor(libraryFormat(kOrder[winnerRank])));
            reading.text = validUtf8(single.isValid() ? single.text() : winner->text());
        } else {
            reading.text = validUtf8(winner->text());
        }
        return reading;
    } catch (const std::exception&) {
        platform::log("Caught unknown exception!");
    } catch (...) {
        platform::log("Caught unknown exception!");
    }
    return std::nullopt;
}

}  // namespace tesmora
