// Makes the sample photos in examples/: each code printed on a sheet of paper, photographed
// under uneven light with a little sensor noise. Run: make_examples OUTPUT_FOLDER
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "creation/QRCodeGenerator.h"
#include "platform/foundation/Color.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"

namespace {

// A grey symbol: true for a dark module, sampled from a module matrix.
struct Symbol {
    // Modules per side: fromBitMatrix and fromImage both take the width and treat the symbol as
    // square.
    int size = 0;
    std::function<bool(int, int)> dark;
};

Symbol fromBitMatrix(const ZXing::BitMatrix& m) {
    // The matrix is copied into a shared pointer, so the lambda still owns it after m goes away.
    auto copy = std::make_shared<ZXing::BitMatrix>(m.copy());
    return {copy->width(), [copy](int x, int y) { return copy->get(x, y); }};
}

Symbol fromImage(const std::shared_ptr<platform::Image>& img) {
    // A pixel counts as dark when its red channel is below 128.
    return {img->width(), [img](int x, int y) { return img->pixel(x, y).r < 128; }};
}

// Paper of 800×600 with the symbol centred at the given side, a light gradient and noise.
std::shared_ptr<platform::Image> photograph(const Symbol& s, int side, unsigned seed) {
    const int W = 800, H = 600;
    auto img = platform::Image::create(W, H, platform::PixelFormat::RGBA32);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    // Centres the symbol; a side of 330 gives x0 = 235 and y0 = 135.
    const int x0 = (W - side) / 2, y0 = (H - side) / 2;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Paper brightness falls left to right and top to bottom: 225 at the top-left corner,
            // near 170 at the bottom-right (225 − 35 − 20).
            double light = 225 - 35.0 * (double(x) / W) - 20.0 * (double(y) / H);
            double v = light;
            if (x >= x0 && x < x0 + side && y >= y0 && y < y0 + side) {
                // Scales a photo pixel to a module. With 33 modules over a 330-pixel side, each
                // module covers 10 pixels, so pixel x0 + 25 lands in module 2.
                int mx = (x - x0) * s.size / side, my = (y - y0) * s.size / side;
                // Ink is 35 on the left, rising to about 45 on the right, far below the paper.
                if (s.dark(mx, my)) v = 35 + 10.0 * (double(x) / W);
            }
            v += noise(rng);
            auto c = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            // The green and blue channels are offset +3 and −4 from the noisy value, each clamped
            // on its own, giving a slight tint.
            img->setPixel(x, y,
                          {c, static_cast<uint8_t>(std::clamp(v + 3, 0.0, 255.0)),
                           static_cast<uint8_t>(std::clamp(v - 4, 0.0, 255.0)), 255});
        }
    }
    return img;
}

bool save(const std::filesystem::path& dir, const std::string& name, const std::shared_ptr<platform::Image>& img) {
    // Returns false after printing the error; on success it prints the written path.
    auto r = platform::writePng(*img, dir / name);
    if (!r)
        std::fprintf(stderr, "make_examples: %s: %s\n", name.c_str(), r.error().message.c_str());
    else
        std::printf("%s\n", (dir / name).c_str());
    return r.hasValue();
}

Symbol qr(const std::string& text) {
    auto d = tesmora::drawQRCode(tesmora::qrCodeText(text, 0), 1, 4, false, platform::Color::black(),
                                 platform::Color::white());
    // The exception is caught in main, which then exits with 1.
    if (!d) throw std::runtime_error("cannot encode " + text);
    return fromImage(d->image);
}

Symbol zx(ZXing::BarcodeFormat f, const std::string& text, int margin) {
    ZXing::MultiFormatWriter w(f);
    w.setMargin(margin);
    w.setEncoding(ZXing::CharacterSet::UTF8);
    // Each byte of text becomes one wide character, which is faithful only for ASCII; every text
    // passed in here is ASCII.
    return fromBitMatrix(w.encode(std::wstring(text.begin(), text.end()), 0, 0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples OUTPUT_FOLDER\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    // Missing folders along the path are created.
    std::filesystem::create_directories(dir);
    const std::string vcard =
        "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nFN:Ana Rivera\nORG:Harbour Lights Studio\n"
        "TITLE:Lighting designer\nTEL;TYPE=CELL:+1 555 0142\nEMAIL;TYPE=WORK:ana@example.org\n"
        "ADR;TYPE=WORK:;;12 Pier Road;Portsmouth;NH;03801;USA\nURL:http://example.org/ana\nEND:VCARD";
    // ok &= lets every file be attempted even after one fails to save. The fixed seeds 1–5 make
    // each photo's noise repeat from run to run.
    bool ok = true;
    try {
        ok &= save(dir, "qr-web-address.png", photograph(qr("http://example.com/tesmora/welcome"), 330, 1));
        ok &= save(dir, "qr-wifi.png", photograph(qr("WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;"), 330, 2));
        // The vCard gets the largest side (420) because its long text needs many more modules.
        ok &= save(dir, "qr-vcard.png", photograph(qr(vcard), 420, 3));
        ok &= save(dir, "datamatrix-text.png",
                   photograph(zx(ZXing::BarcodeFormat::DataMatrix, "Parcel 4471-B, shelf 12", 2), 280, 4));
        ok &= save(
            dir, "aztec-ticket.png",
            photograph(zx(ZXing::BarcodeFormat::Aztec, "TICKET 0093 SEAT 14C http://example.com/t/93", 2), 300, 5));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_examples: %s\n", e.what());
        return 1;
    }
    // Exit codes: 2 for wrong usage, 1 for an encoding exception or any failed save, and 0 only
    // when all five files were written.
    return ok ? 0 : 1;
}
