#pragma once
// The one wrapper around the barcode-reading library (zxing-cpp): format readers for QR Code,
// Data Matrix and Aztec run over an 8-bit grey picture.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tesmora {

// A format reader: one of the three symbologies the application reads.
enum class FormatReader : uint8_t { QRCode = 1, DataMatrix = 2, Aztec = 4 };

// The symbology's name: "QR Code", "Data Matrix", "Aztec".
const char* formatReaderName(FormatReader reader);

// A set of format readers. Iterating it always visits QR Code, Data Matrix, Aztec in that
// order; a reader is either in the set or not.
class FormatReaderSet {
public:
    FormatReaderSet() = default;
    FormatReaderSet(std::initializer_list<FormatReader> readers);
    // The set every scan path uses: {QR Code, Data Matrix, Aztec}.
    static FormatReaderSet standard();

    void insert(FormatReader reader) { bits_ |= static_cast<uint8_t>(reader); }
    void remove(FormatReader reader) { bits_ &= static_cast<uint8_t>(~static_cast<uint8_t>(reader)); }
    bool contains(FormatReader reader) const { return bits_ & static_cast<uint8_t>(reader); }
    bool empty() const { return bits_ == 0; }
    int size() const;
    bool operator==(const FormatReaderSet&) const = default;

private:
    uint8_t bits_ = 0;
};

// An 8-bit grey picture that the readers look at (not owned).
struct GreyView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

// An 8-bit grey picture that the readers are given a row at a time: `row(y, out)` writes the
// `width` grey values of row y (0 ≤ y < height) into `out`. A picture too large to copy whole
// (a photo at its own size) is read this way from the photo's own pixels.
struct GreyRows {
    int width = 0;
    int height = 0;
    std::function<void(int y, uint8_t* out)> row;
};

// How the library turns the grey picture into black and white, and whether it also looks at
// reduced copies of it. The decoder's own reading is the default: the local-average (hybrid)
// binarizer on the picture as it is.
struct ReadingOptions {
    enum class Binarizer { LocalAverage, GlobalHistogram, FixedThreshold };
    Binarizer binarizer = Binarizer::LocalAverage;
    bool downscale = false;
    bool operator==(const ReadingOptions&) const = default;
};

// What the readers found: the text (UTF-8) and the reader that gave it.
struct BarcodeReading {
    std::string text;
    FormatReader format = FormatReader::QRCode;
};

class BarcodeReader {
public:
    // The picture in black (0) and white (255) as the library's local-average binarizer sees
    // it, for a picture of at least 40 × 40 pixels (a smaller one is read against its whole
    // histogram instead). Each 8 × 8 block (the last one of a row or column moved back inside
    // the picture, overlapping the one before it) gets a black point: the mean of its values
    // (rounded down), or, when its values span at most 24, half its darkest value (rounded
    // down), raised to (upper + 2 × left + upper-left neighbours' black points) / 4 when its
    // darkest value is below that and it has those neighbours. A pixel is black when it is at
    // most the mean (rounded down) of the black points of the 5 × 5 blocks around its block,
    // that square moved inside the picture's blocks; where blocks overlap, the later one in
    // reading order decides. `out` holds `picture.height` rows of `outBytesPerRow` ≥ width
    // bytes. Returns false (and writes nothing) for a smaller picture.
    static bool blackAndWhite(const GreyView& picture, uint8_t* out, std::size_t outBytesPerRow);
    // The same from a picture given row by row: each row is asked for twice (once for the black
    // points, once against them), a few rows held at a time.
    static bool blackAndWhite(const GreyRows& picture, uint8_t* out, std::size_t outBytesPerRow);

    // The text of a symbol's bytes as UTF-8. The character set the symbol declares (an ECI, given
    // by its ICU name; empty when there is none) decides when the bytes read in it; otherwise
    // bytes that are UTF-8 stay as they are, then Shift JIS is tried, and ISO-8859-1 (which reads
    // every byte) is the last resort. No byte is replaced by U+FFFD.
    static std::string textOfSymbolBytes(const std::string& bytes, const std::string& declaredCharset);
    // The ICU name of the character set of an ECI number; empty for one that names none.
    static std::string charsetOfEci(int eci);

    // Why the readers cannot run (their library cannot be loaded, or lacks a function the
    // readers call), fit to show; none when they can. A reader that cannot run reads nothing, as
    // if the picture held no symbol.
    static std::optional<std::string> unavailable();

    // Runs every reader of the set over the picture. When several readers yield a text, the
    // one that comes last in the order QR Code, Data Matrix, Aztec decides. An empty set or
    // an empty picture reads nothing. Never throws.
    static std::optional<BarcodeReading> read(const GreyView& picture, const FormatReaderSet& readers,
                                              const ReadingOptions& options = {});
    // The same from a picture given row by row, which reads as the picture of those rows. Where
    // the black and white is the decoder's own (the local-average reading of a picture of at least
    // 40 × 40 pixels) only it is held, a byte a pixel; otherwise the rows are gathered first.
    static std::optional<BarcodeReading> read(const GreyRows& picture, const FormatReaderSet& readers,
                                              const ReadingOptions& options = {});
};

}  // namespace tesmora
