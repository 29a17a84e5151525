#pragma once
// Photos of printed symbols as a phone takes them, drawn by the tests and benches themselves:
// the symbol turned, tilted, blurred, under uneven light or a glare, in low contrast, with sensor
// grain, on a textured table; and photos of things without any symbol. The same style always
// gives the same photo.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {

struct PhotoStyle {
    Symbology symbology = Symbology::QRCode;
    std::string text;  // empty: no symbol in the photo
    int scribble = 0;  // without a text: a print of this many random modules a side
    int width = 400, height = 300;
    double module = 4;                    // pixels per module
    double angle = 0;                     // degrees, counter-clockwise
    double tilt = 0;                      // perspective: the symbol's top edge is this much narrower (0 … 0.5)
    double centreX = 0.5, centreY = 0.5;  // where the symbol's middle is, as parts of the photo
    int ink = 30, paper = 225;            // grey values of the print
    double blur = 0;                      // radius of the lens blur, pixels
    double grain = 0;                     // standard deviation of the sensor noise
    double shading = 0;                   // light falling off across the photo (0 … 1)
    double glare = 0;                     // strength of a bright spot over part of the symbol (0 … 1)
    double glareX = 0.6, glareY = 0.4, glareRadius = 0.35;  // where, as parts of the symbol's side
    unsigned seed = 1;
};

// The photo (BGRX) of the style.
std::shared_ptr<platform::Image> syntheticPhoto(const PhotoStyle& style);

struct CorpusPhoto {
    std::string name;      // unique, fit for a file name
    std::string category;  // "clean", "small", "noisy", "low contrast", "glare", "blurred", "turned", ...
    PhotoStyle style;
};

// Varied photos of symbols of the three kinds, a few hundred pixels each, `count` of them.
std::vector<CorpusPhoto> variedPhotos(int count, unsigned seed = 1);
// The hard cases the album ladder may miss: blurred, glare, low contrast, turned and tilted Aztec
// and Data Matrix symbols, `perCategory` of each.
std::vector<CorpusPhoto> hardPhotos(int perCategory, unsigned seed = 1);
// Photos without a symbol: grain, textures, stripes, checks, print-like text blocks.
std::vector<CorpusPhoto> codeFreePhotos(int count, unsigned seed = 1);

}  // namespace tesmora::test
