#include "tests/support/symbols/PhotoCorpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace tesmora::test {

using platform::Image;
using platform::PixelFormat;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Three passes of a box blur of the given radius over a grey picture (close to a Gaussian).
void blurGrey(std::vector<float>& grey, int width, int height, double radius) {
    const int r = std::max(1, static_cast<int>(std::lround(radius)));
    std::vector<float> line(static_cast<size_t>(std::max(width, height)));
    auto pass = [&](int count, int length, auto index) {
        for (int k = 0; k < count; ++k) {
            for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = grey[index(k, i)];
            float sum = 0;
            int n = 0;
            for (int i = -r; i <= r; ++i)
                if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)], ++n;
            for (int i = 0; i < length; ++i) {
                grey[index(k, i)] = sum / static_cast<float>(n);
                const int out = i - r, in = i + r + 1;
                if (out >= 0) sum -= line[static_cast<size_t>(out)], --n;
                if (in < length) sum += line[static_cast<size_t>(in)], ++n;
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) { return static_cast<size_t>(y) * width + x; });
        pass(width, height, [&](int x, int y) { return static_cast<size_t>(y) * width + x; });
    }
}

}  // namespace

std::shared_ptr<Image> syntheticPhoto(const PhotoStyle& s) {
    const int width = s.width, height = s.height;
    std::mt19937 random(s.seed);
    std::vector<float> grey(static_cast<size_t>(width) * height);

    // The table the print lies on: a soft wood-like texture.
    const double phase = static_cast<double>(random() % 1000) / 100.0;
    auto table = [&](double x, double y) {
        return 120.0 + 25.0 * std::sin(x / 31.0 + phase) * std::cos(y / 47.0) + 12.0 * std::sin((x + 2 * y) / 9.0);
    };

    std::optional<Symbol> symbol;
    if (!s.text.empty()) {
        symbol = encodeSymbol(s.symbology, s.text, 4);
    } else if (s.scribble > 0) {
        // Blocks of print that are no symbol (a label, a pattern on a box).
        std::vector<bool> blocks(static_cast<size_t>(s.scribble) * s.scribble);
        for (auto&& b : blocks) b = random() % 2 == 0;
        symbol = Symbol(s.scribble, s.scribble, std::move(blocks));
    }
    const int modules = symbol ? symbol->width() : 0;
    const double side = modules * s.module;  // the print's side in pixels, before the tilt
    const double cx = s.centreX * width, cy = s.centreY * height;
    const double angle = s.angle * kPi / 180.0;
    const double cosA = std::cos(angle), sinA = std::sin(angle);

    // The grey value at a point: the print where it lies, else the table.
    auto sample = [&](double x, double y) -> double {
        if (symbol) {
            const double dx = x - cx, dy = y - cy;
            const double rx = dx * cosA + dy * sinA, ry = -dx * sinA + dy * cosA;
            // A print leaning away at its top: seen in perspective, its rows nearer the top are
            // narrower and closer together (a projective map of the square).
            const double k = s.tilt / side;  // how fast the scale falls towards the top
            const double w = 1.0 + k * ry;   // the scale at this row
            const double u = rx / (s.module * w) + modules / 2.0;
            const double v = ry / (s.module * (1.0 + k * ry / 2.0)) + modules / 2.0;
            if (u >= 0 && v >= 0 && u < modules && v < modules)
                return symbol->get(static_cast<int>(u), static_cast<int>(v)) ? s.ink : s.paper;
        }
        return table(x, y);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four samples a pixel: the edges of the modules are soft as in a photo.
            double sum = 0;
            for (double oy : {0.25, 0.75})
                for (double ox : {0.25, 0.75}) sum += sample(x + ox, y + oy);
            grey[static_cast<size_t>(y) * width + x] = static_cast<float>(sum / 4);
        }
    if (s.blur > 0) blurGrey(grey, width, height, s.blur);

    // Light: a fall-off across the photo, then a glare that washes a part of the print out.
    const double glareX = cx + (s.glareX - 0.5) * side, glareY = cy + (s.glareY - 0.5) * side;
    const double glareSigma = std::max(4.0, s.glareRadius * std::max(side, 40.0));
    std::normal_distribution<float> noise(0.0f, static_cast<float>(s.grain));
    auto image = Image::createForOverwrite(width, height, PixelFormat::BGRX32);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->row(y);
        for (int x = 0; x < width; ++x, row += 4) {
            double v = grey[static_cast<size_t>(y) * width + x];
            if (s.shading > 0) v *= 1.0 - s.shading * (0.7 * x / width + 0.3 * y / height);
            if (s.glare > 0) {
                const double d2 = (x - glareX) * (x - glareX) + (y - glareY) * (y - glareY);
                v += (255.0 - v) * s.glare * std::exp(-d2 / (2 * glareSigma * glareSigma));
            }
            if (s.grain > 0) v += noise(random);
            const int g = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            row[0] = static_cast<uint8_t>(std::max(0, g - 4));  // a faint warm cast
            row[1] = static_cast<uint8_t>(g);
            row[2] = static_cast<uint8_t>(std::min(255, g + 3));
            row[3] = 255;
        }
    }
    return image;
}

namespace {

std::string numbered(const char* prefix, int n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s-%03d", prefix, n);
    return buffer;
}

// A text for the n-th photo of a symbology (Data Matrix is kept to plain capitals and digits).
std::string textFor(Symbology symbology, int n) {
    switch (symbology) {
    case Symbology::QRCode: return "TESMORA PHOTO " + std::to_string(n) + " https://example.org/p/" + std::to_string(n);
    case Symbology::DataMatrix: return "TESMORA DM " + std::to_string(n * 7919 % 100000);
    case Symbology::Aztec: return "Tesmora Aztec photo " + std::to_string(n);
    }
    return {};
}

double between(std::mt19937& random, double low, double high) {
    return low + (high - low) * static_cast<double>(random() % 10001) / 10000.0;
}

// A style of a category, drawn from the random source.
PhotoStyle styleOf(const std::string& category, Symbology symbology, int n, std::mt19937& random) {
    PhotoStyle s;
    s.symbology = symbology;
    s.text = textFor(symbology, n);
    s.width = 320 + static_cast<int>(random() % 5) * 40;
    s.height = 240 + static_cast<int>(random() % 5) * 40;
    s.seed = static_cast<unsigned>(random());
    const int modules = encodeSymbol(symbology, s.text, 4).width();
    const double shorter = std::min(s.width, s.height);
    // A symbol about half to three quarters of the shorter side.
    s.module = shorter * between(random, 0.5, 0.75) / modules;
    s.angle = between(random, -6, 6);
    s.centreX = between(random, 0.42, 0.58);
    s.centreY = between(random, 0.42, 0.58);
    s.grain = between(random, 2, 5);
    s.shading = between(random, 0, 0.2);
    if (category == "small") {
        s.module = between(random, 1.6, 2.4);
    } else if (category == "noisy") {
        s.grain = between(random, 22, 34);
    } else if (category == "low contrast") {
        s.ink = static_cast<int>(between(random, 95, 115));
        s.paper = s.ink + static_cast<int>(between(random, 28, 40));
    } else if (category == "glare") {
        s.glare = between(random, 0.8, 0.95);
        s.glareX = between(random, 0.3, 0.7);
        s.glareY = between(random, 0.3, 0.7);
        s.glareRadius = between(random, 0.2, 0.35);
    } else if (category == "blurred") {
        s.blur = s.module * between(random, 0.3, 0.6);
    } else if (category == "turned") {
        s.angle = between(random, 20, 70) * (random() % 2 ? 1 : -1);
        s.module = shorter * 0.45 / modules;
    } else if (category == "tilted") {
        s.tilt = between(random, 0.1, 0.25);
        s.angle = between(random, -15, 15);
    } else if (category == "dark") {
        s.ink = 10;
        s.paper = static_cast<int>(between(random, 70, 90));
        s.grain = between(random, 6, 10);
        s.shading = between(random, 0.2, 0.4);
    }
    return s;
}

}  // namespace

std::vector<CorpusPhoto> variedPhotos(int count, unsigned seed) {
    static const char* kCategories[] = {"clean",   "small",  "noisy",  "low contrast", "glare",
                                        "blurred", "turned", "tilted", "dark"};
    std::mt19937 random(seed);
    std::vector<CorpusPhoto> out;
    for (int i = 0; i < count; ++i) {
        const std::string category = kCategories[i % 9];
        // Mostly QR Code, as people meet them; Data Matrix and Aztec a third each of the rest.
        const int pick = static_cast<int>(random() % 6);
        const Symbology symbology = pick < 4 ? Symbology::QRCode : pick == 4 ? Symbology::DataMatrix : Symbology::Aztec;
        out.push_back({numbered("photo", i), category, styleOf(category, symbology, i, random)});
    }
    return out;
}

std::vector<CorpusPhoto> hardPhotos(int perCategory, unsigned seed) {
    struct Kind {
        const char* category;
        Symbology symbology;
    };
    const Kind kinds[] = {{"blurred", Symbology::QRCode},      {"glare", Symbology::QRCode},
                          {"low contrast", Symbology::QRCode}, {"turned", Symbology::Aztec},
                          {"turned", Symbology::DataMatrix},   {"blurred", Symbology::Aztec},
                          {"glare", Symbology::DataMatrix}};
    std::mt19937 random(seed);
    std::vector<CorpusPhoto> out;
    int n = 0;
    for (const auto& kind : kinds)
        for (int i = 0; i < perCategory; ++i, ++n)
            out.push_back(
                {numbered("hard", n), kind.category, styleOf(kind.category, kind.symbology, 500 + n, random)});
    return out;
}

std::vector<CorpusPhoto> codeFreePhotos(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<CorpusPhoto> out;
    for (int i = 0; i < count; ++i) {
        PhotoStyle s;
        s.width = 320 + static_cast<int>(random() % 5) * 40;
        s.height = 240 + static_cast<int>(random() % 5) * 40;
        s.seed = static_cast<unsigned>(random());
        s.grain = between(random, 2, 30);
        s.shading = between(random, 0, 0.4);
        s.glare = i % 3 == 0 ? between(random, 0.5, 0.9) : 0;
        s.blur = i % 4 == 0 ? between(random, 0.5, 2) : 0;
        if (i % 2 == 1) {
            s.scribble = 15 + static_cast<int>(random() % 40);
            s.module = std::min(s.width, s.height) * between(random, 0.4, 0.7) / s.scribble;
            s.angle = between(random, -30, 30);
        }
        out.push_back({numbered("none", i), "no code", s});
    }
    return out;
}

}  // namespace tesmora::test
