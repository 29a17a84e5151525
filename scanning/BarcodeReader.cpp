#define ZX_USE_UTF8 1
#include "scanning/BarcodeReader.h"

#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include <ZXing/ReadBarcode.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

namespace tesmora {

FormatReaderSet::FormatReaderSet(std::initializer_list<FormatReader> readers) {
    for (FormatReader reader : readers) insert(reader);
}

const char* formatReaderName(FormatReader reader) {
    switch (reader) {
    case FormatReader::QRCode: return "QR Code";
    case FormatReader::DataMatrix: return "Data Matrix";
    case FormatReader::Aztec: return "Aztec";
    }
    return "QR Code";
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
// copies: the picture is already reduced to the size the readers should see. (The passes after
// the album ladder may ask for another binarizer or the downscaled copies.)
ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats, const ReadingOptions& options = {}) {
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    switch (options.binarizer) {
    case ReadingOptions::Binarizer::LocalAverage: hints.setBinarizer(ZXing::Binarizer::LocalAverage); break;
    case ReadingOptions::Binarizer::GlobalHistogram: hints.setBinarizer(ZXing::Binarizer::GlobalHistogram); break;
    case ReadingOptions::Binarizer::FixedThreshold: hints.setBinarizer(ZXing::Binarizer::FixedThreshold); break;
    }
    hints.setTryDownscale(options.downscale);
    return hints;
}

// The first ECI a symbol declares, from the library's ECI-protocol bytes ("\\NNNNNN" after the
// symbology identifier); -1 when there is none.
int firstEci(const ZXing::Result& result) {
    if (!result.hasECI()) return -1;
    const ZXing::ByteArray eciBytes = result.bytesECI();
    const std::string text(eciBytes.begin(), eciBytes.end());
    for (std::size_t i = 0; i + 7 <= text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (text[i + 1] == '\\') {
            ++i;  // an escaped backslash of the content
            continue;
        }
        int eci = 0;
        for (std::size_t k = 1; k <= 6; ++k) {
            const char c = text[i + k];
            if (c < '0' || c > '9') return -1;
            eci = eci * 10 + (c - '0');
        }
        return eci;
    }
    return -1;
}

// Whether the library's text of a symbol that names no character set stands for every one of its
// bytes: it is what they read as in UTF-8, Shift JIS or Latin 1. (The library guesses a set and
// drops the bytes that do not belong to it: binary bytes would lose some.)
bool readsEveryByte(const std::string& text, const std::string& bytes) {
    if (text == bytes) return true;
    for (const char* charset : {"Shift_JIS", "ISO-8859-1"})
        if (platform::decodeStrictly(bytes, charset) == text) return true;
    return false;
}

// The symbol's text: the library's reading when it is whole UTF-8 without replacement
// characters (and, without a declared character set, stands for every byte), otherwise its bytes
// read in the declared character set or by what they are.
std::string symbolText(const ZXing::Result& result) {
    std::string text = result.text();
    const ZXing::ByteArray& raw = result.bytes();
    const std::string bytes(raw.begin(), raw.end());
    const int eci = firstEci(result);
    if (platform::isValidUtf8(text) && text.find("\xEF\xBF\xBD") == std::string::npos &&
        (eci >= 0 || readsEveryByte(text, bytes)))
        return text;
    return BarcodeReader::textOfSymbolBytes(bytes, BarcodeReader::charsetOfEci(eci));
}

}  // namespace

std::string BarcodeReader::charsetOfEci(int eci) {
    static const std::map<int, const char*> kCharsets = {
        {0, "IBM437"},        {1, "ISO-8859-1"},    {2, "IBM437"},        {3, "ISO-8859-1"},   {4, "ISO-8859-2"},
        {5, "ISO-8859-3"},    {6, "ISO-8859-4"},    {7, "ISO-8859-5"},    {8, "ISO-8859-6"},   {9, "ISO-8859-7"},
        {10, "ISO-8859-8"},   {11, "ISO-8859-9"},   {12, "ISO-8859-10"},  {13, "ISO-8859-11"}, {15, "ISO-8859-13"},
        {16, "ISO-8859-14"},  {17, "ISO-8859-15"},  {18, "ISO-8859-16"},  {20, "Shift_JIS"},   {21, "windows-1250"},
        {22, "windows-1251"}, {23, "windows-1252"}, {24, "windows-1256"}, {25, "UTF-16BE"},    {26, "UTF-8"},
        {27, "US-ASCII"},     {28, "Big5"},         {29, "GB18030"},      {30, "EUC-KR"},
    };
    const auto it = kCharsets.find(eci);
    return it == kCharsets.end() ? std::string() : std::string(it->second);
}

std::string BarcodeReader::textOfSymbolBytes(const std::string& bytes, const std::string& declaredCharset) {
    if (!declaredCharset.empty())
        if (auto text = platform::decodeStrictly(bytes, declaredCharset.c_str())) return *text;
    if (platform::isValidUtf8(bytes)) return bytes;
    if (auto text = platform::decodeStrictly(bytes, "Shift_JIS")) return *text;
    return platform::decodeStrictly(bytes, "ISO-8859-1").value_or(std::string());
}

std::optional<BarcodeReading> BarcodeReader::read(const GreyView& picture, const FormatReaderSet& readers,
                                                  const ReadingOptions& options) {
    if (readers.empty() || !picture.data || picture.width <= 0 || picture.height <= 0 ||
        picture.bytesPerRow < picture.width)
        return std::nullopt;
    // A picture of one value holds no symbol: no reader is asked (a blank photo then costs a
    // look at its pixels per pass, not a full search). The first row is compared with its first
    // value, every other row with the first row.
    const std::size_t width = static_cast<std::size_t>(picture.width);
    uint8_t differs = 0;
    for (std::size_t x = 0; x < width; ++x) differs |= static_cast<uint8_t>(picture.data[x] ^ picture.data[0]);
    bool uniform = differs == 0;
    for (int y = 1; y < picture.height && uniform; ++y)
        uniform =
            std::memcmp(picture.data + static_cast<std::size_t>(y) * picture.bytesPerRow, picture.data, width) == 0;
    if (uniform) return std::nullopt;
    try {
        ZXing::BarcodeFormats formats;
        for (FormatReader reader : kOrder)
            if (readers.contains(reader)) formats |= libraryFormat(reader);
        const ZXing::ImageView view(picture.data, picture.width, picture.height, ZXing::ImageFormat::Lum,
                                    picture.bytesPerRow);

        // One pass over the picture runs all readers on a single binarised bitmap; the reader
        // that comes last in the order decides, as if each had run on its own.
        const ZXing::Results results = ZXing::ReadBarcodes(view, hintsFor(formats, options));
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
            const ZXing::Result single = ZXing::ReadBarcode(view, hintsFor(libraryFormat(kOrder[winnerRank]), options));
            reading.text = symbolText(single.isValid() ? single : *winner);
        } else {
            reading.text = symbolText(*winner);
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
