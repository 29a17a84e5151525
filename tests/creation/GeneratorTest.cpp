/*
 * Tests the QR code drawing functions and the generator object against two outside references:
 * libqrencode's module matrix, which fixes what the symbol must look like, and the ZXing reader,
 * which must decode the drawn or exported picture back to the input text and error-correction
 * level. Groups cover module size and side length, the exact SVG text and its rects, the bitmap
 * against a run-by-run repaint, read-back of PNG images, Shift_JIS and UTF-8 byte preparation,
 * failures that raise an alert in a key window, and generator state such as encryption, stored
 * colours and export. Settings reach the generator only through a user-defaults file that the
 * Defaults helper writes per test, so each drawCode call takes its level, margin and encoding from
 * that file.
 */
#include "creation/QRCodeGenerator.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <qrencode.h>
#include <cmath>
#include <cstring>

#include <map>
#include <regex>
#include <set>

#include "platform/media/ColorArchive.h"
#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

using platform::Color;
using platform::Image;
using tesmora::QRCodeGenerator;

namespace {

// Decoded content and the error-correction letter the reader reports for one image.
struct ReadBack {
    std::string text;
    std::string ecLevel;
};

// Reads the symbol of an image with the reading library (colour images as BGRX).
std::optional<ReadBack> readCode(const Image& picture) {
    // The reader is given a four-byte BGRX view, so any other pixel format is converted first; the
    // fourth byte of a BGRX view is ignored by the reader.
    std::shared_ptr<Image> opaque = picture.convertedTo(platform::PixelFormat::BGRX32);
    // The row stride is passed as given, so rows padded beyond width × 4 bytes are still read
    // correctly.
    ZXing::ImageView view(opaque->data(), opaque->width(), opaque->height(), ZXing::ImageFormat::BGRX,
                          opaque->stride());
    ZXing::DecodeHints hints;
    // Only QR symbols are searched for, so another barcode format cannot produce a match.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An invalid result, meaning no symbol found or decoding failed, becomes nullopt; callers
    // assert on it before reading fields.
    if (!result.isValid()) return std::nullopt;
    return ReadBack{result.text(), result.ecLevel()};
}

// The module matrix libqrencode gives for the same input (the reference the drawing must show).
std::vector<std::vector<bool>> referenceModules(const std::string& bytes, int level, bool kanji = false) {
    // Version 0 asks libqrencode for the smallest version that fits, the mode argument is a hint
    // (Kanji or 8-bit), and the last argument keeps letter case. The level is cast straight to
    // QRecLevel, so 0 to 3 mean L, M, Q, H.
    QRcode* code =
        QRcode_encodeString(bytes.c_str(), 0, static_cast<QRecLevel>(level), kanji ? QR_MODE_KANJI : QR_MODE_8, 1);
    // A text that fits no version gives null, returned as an empty matrix; callers assert a
    // non-zero size before using it.
    if (!code) return {};
    std::vector<std::vector<bool>> modules(code->width, std::vector<bool>(code->width));
    for (int r = 0; r < code->width; ++r)
        for (int c = 0; c < code->width; ++c) modules[r][c] = code->data[r * code->width + c] & 1;
    QRcode_free(code);
    return modules;
}

// A throwaway user-defaults file holding the three settings drawCode reads. dir is declared before
// defaults, and members are built in declaration order, so the temporary directory exists before
// defaults is built from its path.
struct Defaults {
    tesmora::test::TempDir dir;
    platform::UserDefaults defaults{dir.path() / "defaults.json"};
    // The defaults 0, 4, 0 mean level L, a margin of four modules and UTF-8; encoding 1 selects
    // Shift_JIS, as the encoding tests show.
    Defaults(int level = 0, int margin = 4, int encoding = 0) {
        defaults.setInteger("qrcode_ecl", level);
        defaults.setInteger("qrcode_margin", margin);
        defaults.setInteger("qrcode_character_encoding", encoding);
    }
};

// Expected SVG prologue with placeholders: SS stands for the side in points and KK for the
// background colour, and the closing path paints the whole square in the background before any
// rect. Neither placeholder occurs anywhere else in the text, so replacing every match touches
// only them.
const std::string kSvgHeadFormat =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
    "<svg version=\"1.1\" id=\"QRCode_Layer\" xmlns:ev=\"http://www.w3.org/2001/xml-events\"\n"
    "  xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\" "
    "width=\"SSpx\" height=\"SSpx\"\n"
    "  viewBox=\"0 0 SS SS\" enable-background=\"new 0 0 SS SS\" xml:space=\"preserve\">\n"
    "<path fill=\"KK\" d=\"M0,0vSShSSV0H0z\"/>";

// Fills the template: side 348 with "#FFFFFF" gives width="348px", viewBox "0 0 348 348" and the
// path M0,0v348h348V0H0z.
std::string svgHead(int side, const std::string& background) {
    std::string head = std::regex_replace(kSvgHeadFormat, std::regex("SS"), std::to_string(side));
    return std::regex_replace(head, std::regex("KK"), background);
}

// One parsed SVG rect; fill is kept as the last field although it comes third in the markup.
struct Rect {
    int x, y, width, height;
    std::string fill;
};

// Collects every rect element in document order. A rect must have exactly the attribute order x,
// y, fill, width, height and end in a newline, so a rect written any other way is skipped rather
// than reported; capture 3 (fill) goes to the last field.
std::vector<Rect> svgRects(const std::string& svg) {
    static const std::regex rect(
        "<rect x=\"(-?\\d+)\" y=\"(-?\\d+)\" fill=\"([^\"]*)\" width=\"(\\d+)\" height=\"(\\d+)\"/>\n");
    std::vector<Rect> rects;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it)
        rects.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[4]), std::stoi((*it)[5]), (*it)[3]});
    return rects;
}

}  // namespace

// ---- Sizes -----------------------------------------------------------------------------------

TEST(GeneratorSizeTest, ModuleSizeIsTheFittingSideDividedRoundedUpAtLeastFive) {
    // Expected module size for a symbol width, margin and device, where the device gives a fitting
    // side of 320 points on the phone or 600 on the tablet.
    struct Case {
        int modules, margin;
        bool iPad;
        int moduleSize;
    };
    for (const Case& c : {
             // Each value is side ÷ (modules + 2 × margin), rounded up, then raised to 5. For 21
             // modules with margin 4 on the phone, 320 ÷ 29 = 11.03 gives 12; with margin 200 the
             // total of 421 exceeds 320, the quotient 0.76 rounds up to 1, and the minimum 5
             // applies.
             Case{21, 4, false, 12},   // 320 / 29 = 11.03
             Case{21, 4, true, 21},    // 600 / 29 = 20.69
             Case{21, 2, true, 24},    // 600 / 25 = 24 exactly: not 25
             Case{21, 0, false, 16},   // 15.24
             Case{25, 0, true, 24},    // exactly 24
             Case{40, 0, false, 8},    // exactly 8
             Case{177, 4, false, 5},   // 1.73: the minimum
             Case{177, 0, true, 5},    // 3.39
             Case{21, 200, false, 5},  // total beyond the side
             Case{21, -3, false, 16},  // a negative margin counts as none
         }) {
        // qrModuleSize is a free function, so it is checked here without drawing anything.
        EXPECT_EQ(tesmora::qrModuleSize(c.modules, c.margin, c.iPad), c.moduleSize)
            << c.modules << " modules, margin " << c.margin << (c.iPad ? " tablet" : " phone");
    }
}

// For each combination the drawing must agree with libqrencode's choice of version and with
// qrModuleSize, so the two size rules cannot drift apart.
TEST(GeneratorSizeTest, DrawingsOfShortAndLongTextsAtEachLevelAndMargin) {
    const std::string shortText = "Tesmora";
    // 1200 bytes still fits level H, which holds at most 1273 (see the failure tests), so every
    // level yields a symbol.
    const std::string longText(1200, 'q');
    for (const std::string* text : {&shortText, &longText}) {
        for (int level = 0; level <= 3; ++level) {
            // The reference width n for this text and level; the drawing must pick the same
            // version.
            const int n = static_cast<int>(referenceModules(*text, level).size());
            ASSERT_GT(n, 0);
            for (int margin : {0, 1, 4, 10}) {
                for (bool iPad : {false, true}) {
                    SCOPED_TRACE(testing::Message() << text->size() << " bytes, level " << level << ", margin "
                                                    << margin << (iPad ? ", tablet" : ", phone"));
                    auto drawing = tesmora::drawQRCode({*text, false, "UTF-8"}, level, margin, iPad, Color::black(),
                                                       Color::white(), 1.0);
                    ASSERT_TRUE(drawing);
                    EXPECT_EQ(drawing->symbolWidth, n);
                    const int m = tesmora::qrModuleSize(n, margin, iPad);
                    EXPECT_EQ(drawing->moduleSize, m);
                    // Side = module size × (symbol width + both margins); for n 21 and margin 4 on
                    // the phone, 12 × 29 = 348.
                    EXPECT_EQ(drawing->side, m * (n + 2 * margin));
                    EXPECT_EQ(drawing->image->width(), drawing->side);
                    EXPECT_EQ(drawing->image->height(), drawing->side);
                    // rfind with position 0 can match only at the very start, so this checks that
                    // the SVG begins with the prologue for this side and a white background.
                    EXPECT_EQ(drawing->svg.rfind(svgHead(drawing->side, "#FFFFFF"), 0), 0u);
                }
            }
        }
    }
    // Known sizes: version 1 on the phone with margin 4 is 348 points, on the tablet 609; the
    // largest version at level L is 925 points on the phone.
    auto v1 = tesmora::drawQRCode({"hello", false, "UTF-8"}, 0, 4, false, Color::black(), Color::white());
    // 348 = 12 × 29 on the phone; the tablet gives 609 = 21 × 29 because 600 ÷ 29 rounds up to 21;
    // with margin 2, 600 ÷ 25 is exactly 24, so the side is exactly 600.
    EXPECT_EQ(v1->side, 348);
    EXPECT_EQ(tesmora::drawQRCode({"hello", false, "UTF-8"}, 0, 4, true, Color::black(), Color::white())->side, 609);
    EXPECT_EQ(tesmora::drawQRCode({"hello", false, "UTF-8"}, 0, 2, true, Color::black(), Color::white())->side, 600);
    // A 2953-byte text at level L needs the 177-module symbol; 320 ÷ 185 is below 5, so the
    // minimum module size gives 5 × 185 = 925.
    auto v40 =
        tesmora::drawQRCode({std::string(2953, 'a'), false, "UTF-8"}, 0, 4, false, Color::black(), Color::white());
    ASSERT_TRUE(v40);
    EXPECT_EQ(v40->symbolWidth, 177);
    EXPECT_EQ(v40->side, 925);
}

// Screen scale changes only the pixel count: the side and the SVG width stay in points (348),
// while the bitmap is 696 pixels wide with a point width of 348.
TEST(GeneratorSizeTest, ImageIsDrawnAtTheScreenScale) {
    Defaults d(0, 4);
    QRCodeGenerator generator;
    generator.setCode("hello");
    generator.setScreenScale(2.0);
    // drawCode reads level L and margin 4 from the defaults file, the same setup as the 348-point
    // case above.
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_EQ(generator.side(), 348);
    EXPECT_EQ(generator.codeImage()->width(), 696);
    EXPECT_DOUBLE_EQ(generator.codeImage()->pointWidth(), 348);
    EXPECT_NE(generator.codeVector().find("width=\"348px\""), std::string::npos);
}

// ---- SVG text ------------------------------------------------------------------------------

// "Tesmora" at level L with a margin of 1 on the phone: 21 modules of 14 points, 322 points in
// all, blue-grey on light yellow.
const std::string kTesmoraSvg = R"svg(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg version="1.1" id="QRCode_Layer" xmlns:ev="http://www.w3.org/2001/xml-events"
  xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px" width="322px" height="322px"
  viewBox="0 0 322 322" enable-background="new 0 0 322 322" xml:space="preserve">
<path fill="#FFFFCC" d="M0,0v322h322V0H0z"/><rect x="14" y="14" fill="#336699" width="98" height="14"/>
<rect x="126" y="14" fill="#336699" width="70" height="14"/>
<rect x="210" y="14" fill="#336699" width="98" height="14"/>
<rect x="14" y="28" fill="#336699" width="14" height="14"/>
<rect x="98" y="28" fill="#336699" width="14" height="14"/>
<rect x="126" y="28" fill="#336699" width="14" height="14"/>
<rect x="154" y="28" fill="#336699" width="14" height="14"/>
<rect x="182" y="28" fill="#336699" width="14" height="14"/>
<rect x="210" y="28" fill="#336699" width="14" height="14"/>
<rect x="294" y="28" fill="#336699" width="14" height="14"/>
<rect x="14" y="42" fill="#336699" width="14" height="14"/>
<rect x="42" y="42" fill="#336699" width="42" height="14"/>
<rect x="98" y="42" fill="#336699" width="14" height="14"/>
<rect x="126" y="42" fill="#336699" width="14" height="14"/>
<rect x="210" y="42" fill="#336699" width="14" height="14"/>
<rect x="238" y="42" fill="#336699" width="42" height="14"/>
<rect x="294" y="42" fill="#336699" width="14" height="14"/>
<rect x="14" y="56" fill="#336699" width="14" height="14"/>
<rect x="42" y="56" fill="#336699" width="42" height="14"/>
<rect x="98" y="56" fill="#336699" width="14" height="14"/>
<rect x="126" y="56" fill="#336699" width="56" height="14"/>
<rect x="210" y="56" fill="#336699" width="14" height="14"/>
<rect x="238" y="56" fill="#336699" width="42" height="14"/>
<rect x="294" y="56" fill="#336699" width="14" height="14"/>
<rect x="14" y="70" fill="#336699" width="14" height="14"/>
<rect x="42" y="70" fill="#336699" width="42" height="14"/>
<rect x="98" y="70" fill="#336699" width="14" height="14"/>
<rect x="182" y="70" fill="#336699" width="14" height="14"/>
<rect x="210" y="70" fill="#336699" width="14" height="14"/>
<rect x="238" y="70" fill="#336699" width="42" height="14"/>
<rect x="294" y="70" fill="#336699" width="14" height="14"/>
<rect x="14" y="84" fill="#336699" width="14" height="14"/>
<rect x="98" y="84" fill="#336699" width="14" height="14"/>
<rect x="126" y="84" fill="#336699" width="28" height="14"/>
<rect x="168" y="84" fill="#336699" width="14" height="14"/>
<rect x="210" y="84" fill="#336699" width="14" height="14"/>
<rect x="294" y="84" fill="#336699" width="14" height="14"/>
<rect x="14" y="98" fill="#336699" width="98" height="14"/>
<rect x="126" y="98" fill="#336699" width="14" height="14"/>
<rect x="154" y="98" fill="#336699" width="14" height="14"/>
<rect x="182" y="98" fill="#336699" width="14" height="14"/>
<rect x="210" y="98" fill="#336699" width="98" height="14"/>
<rect x="140" y="112" fill="#336699" width="56" height="14"/>
<rect x="14" y="126" fill="#336699" width="28" height="14"/>
<rect x="70" y="126" fill="#336699" width="42" height="14"/>
<rect x="140" y="126" fill="#336699" width="14" height="14"/>
<rect x="168" y="126" fill="#336699" width="14" height="14"/>
<rect x="224" y="126" fill="#336699" width="14" height="14"/>
<rect x="252" y="126" fill="#336699" width="56" height="14"/>
<rect x="42" y="140" fill="#336699" width="14" height="14"/>
<rect x="112" y="140" fill="#336699" width="14" height="14"/>
<rect x="168" y="140" fill="#336699" width="28" height="14"/>
<rect x="252" y="140" fill="#336699" width="42" height="14"/>
<rect x="42" y="154" fill="#336699" width="14" height="14"/>
<rect x="70" y="154" fill="#336699" width="14" height="14"/>
<rect x="98" y="154" fill="#336699" width="14" height="14"/>
<rect x="140" y="154" fill="#336699" width="14" height="14"/>
<rect x="168" y="154" fill="#336699" width="14" height="14"/>
<rect x="210" y="154" fill="#336699" width="42" height="14"/>
<rect x="280" y="154" fill="#336699" width="14" height="14"/>
<rect x="42" y="168" fill="#336699" width="14" height="14"/>
<rect x="70" y="168" fill="#336699" width="14" height="14"/>
<rect x="112" y="168" fill="#336699" width="14" height="14"/>
<rect x="154" y="168" fill="#336699" width="14" height="14"/>
<rect x="196" y="168" fill="#336699" width="28" height="14"/>
<rect x="238" y="168" fill="#336699" width="14" height="14"/>
<rect x="14" y="182" fill="#336699" width="28" height="14"/>
<rect x="70" y="182" fill="#336699" width="14" height="14"/>
<rect x="98" y="182" fill="#336699" width="28" height="14"/>
<rect x="182" y="182" fill="#336699" width="42" height="14"/>
<rect x="252" y="182" fill="#336699" width="14" height="14"/>
<rect x="294" y="182" fill="#336699" width="14" height="14"/>
<rect x="126" y="196" fill="#336699" width="14" height="14"/>
<rect x="154" y="196" fill="#336699" width="14" height="14"/>
<rect x="182" y="196" fill="#336699" width="42" height="14"/>
<rect x="238" y="196" fill="#336699" width="14" height="14"/>
<rect x="266" y="196" fill="#336699" width="14" height="14"/>
<rect x="294" y="196" fill="#336699" width="14" height="14"/>
<rect x="14" y="210" fill="#336699" width="98" height="14"/>
<rect x="154" y="210" fill="#336699" width="14" height="14"/>
<rect x="182" y="210" fill="#336699" width="28" height="14"/>
<rect x="238" y="210" fill="#336699" width="14" height="14"/>
<rect x="266" y="210" fill="#336699" width="28" height="14"/>
<rect x="14" y="224" fill="#336699" width="14" height="14"/>
<rect x="98" y="224" fill="#336699" width="14" height="14"/>
<rect x="126" y="224" fill="#336699" width="14" height="14"/>
<rect x="168" y="224" fill="#336699" width="28" height="14"/>
<rect x="224" y="224" fill="#336699" width="14" height="14"/>
<rect x="280" y="224" fill="#336699" width="28" height="14"/>
<rect x="14" y="238" fill="#336699" width="14" height="14"/>
<rect x="42" y="238" fill="#336699" width="42" height="14"/>
<rect x="98" y="238" fill="#336699" width="14" height="14"/>
<rect x="126" y="238" fill="#336699" width="14" height="14"/>
<rect x="168" y="238" fill="#336699" width="14" height="14"/>
<rect x="210" y="238" fill="#336699" width="14" height="14"/>
<rect x="294" y="238" fill="#336699" width="14" height="14"/>
<rect x="14" y="252" fill="#336699" width="14" height="14"/>
<rect x="42" y="252" fill="#336699" width="42" height="14"/>
<rect x="98" y="252" fill="#336699" width="14" height="14"/>
<rect x="140" y="252" fill="#336699" width="14" height="14"/>
<rect x="168" y="252" fill="#336699" width="28" height="14"/>
<rect x="224" y="252" fill="#336699" width="42" height="14"/>
<rect x="280" y="252" fill="#336699" width="28" height="14"/>
<rect x="14" y="266" fill="#336699" width="14" height="14"/>
<rect x="42" y="266" fill="#336699" width="42" height="14"/>
<rect x="98" y="266" fill="#336699" width="14" height="14"/>
<rect x="140" y="266" fill="#336699" width="42" height="14"/>
<rect x="210" y="266" fill="#336699" width="14" height="14"/>
<rect x="238" y="266" fill="#336699" width="14" height="14"/>
<rect x="14" y="280" fill="#336699" width="14" height="14"/>
<rect x="98" y="280" fill="#336699" width="14" height="14"/>
<rect x="126" y="280" fill="#336699" width="14" height="14"/>
<rect x="154" y="280" fill="#336699" width="14" height="14"/>
<rect x="196" y="280" fill="#336699" width="28" height="14"/>
<rect x="14" y="294" fill="#336699" width="98" height="14"/>
<rect x="126" y="294" fill="#336699" width="42" height="14"/>
<rect x="182" y="294" fill="#336699" width="70" height="14"/>
<rect x="294" y="294" fill="#336699" width="14" height="14"/>
</svg>
)svg";

// A byte-for-byte comparison catches any change in attribute order, number format, colour hex or
// line breaks. Colour 0.2, 0.4, 0.6 becomes #336699 (51, 102, 153), and 1, 1, 0.8 becomes #FFFFCC.
TEST(GeneratorSvgTest, SmallCodeComparedWhole) {
    auto drawing =
        tesmora::drawQRCode({"Tesmora", false, "UTF-8"}, 0, 1, false, Color(0.2, 0.4, 0.6), Color(1, 1, 0.8));
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->svg, kTesmoraSvg);
}

// Rebuilds the expected rects from libqrencode's matrix and compares them one by one, which pins
// down both how runs are merged and the order in which rects are written.
TEST(GeneratorSvgTest, RectsAreTheMaximalRunsOfDarkModulesInReadingOrder) {
    // A wide margin and rows ending dark at the right edge (the finder patterns) included.
    for (int margin : {0, 3}) {
        const std::string text = "https://example.com/some/path?query=1";
        // Level 2 (Q) on the tablet; the module size is taken from the drawing rather than
        // recomputed.
        auto drawing = tesmora::drawQRCode({text, false, "UTF-8"}, 2, margin, true, Color::black(), Color::white());
        ASSERT_TRUE(drawing);
        const auto modules = referenceModules(text, 2);
        const int n = static_cast<int>(modules.size());
        const int m = drawing->moduleSize;
        std::vector<Rect> expected;
        // Scans each row from left to right. Light modules are skipped one at a time, and a dark
        // one starts a run that extends while the modules stay dark, stopping at column n for runs
        // that reach the right edge.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n;) {
                if (!modules[r][c]) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < n && modules[r][end]) ++end;
                // A run from column c up to end gives x = m × (margin + c) and width m × (end −
                // c); for m 24, margin 3 and a run over columns 0 to 6, that is x 72 and width
                // 168.
                expected.push_back({m * (margin + c), m * (margin + r), m * (end - c), m, "#000000"});
                // Jumping past the run puts each dark module in exactly one rect.
                c = end;
            }
        const auto rects = svgRects(drawing->svg);
        // The counts must match first, so the indexed loop below stays within expected.
        ASSERT_EQ(rects.size(), expected.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].x, expected[i].x) << i;
            EXPECT_EQ(rects[i].y, expected[i].y) << i;
            EXPECT_EQ(rects[i].width, expected[i].width) << i;
            EXPECT_EQ(rects[i].height, m);
            EXPECT_EQ(rects[i].fill, "#000000");
        }
        // The last row's final run (bottom-left finder pattern) ends the text.
        EXPECT_EQ(rects.back().y, m * (margin + n - 1));
        // The last seven characters must be the closing tag and its newline, so nothing is written
        // after the final run.
        const std::string tail = drawing->svg.substr(drawing->svg.size() - 7);
        EXPECT_EQ(tail, "</svg>\n");
    }
}

// A drawing made without its SVG text (what the generator screens do) has the same picture, and
// its text written later is the one a drawing with the text has; a translucent background over
// the uncleared picture gives the same pixels too.
TEST(GeneratorSvgTest, TheTextWrittenLaterIsTheTextDrawnAtOnce) {
    // Three backgrounds: opaque, half alpha and fully transparent.
    for (const Color& background : {Color(1, 1, 0.8), Color(0.9, 0.2, 0.1, 0.5), Color(0, 0, 0, 0)}) {
        const tesmora::QRCodeText text{"https://example.com/item/42", false, "UTF-8"};
        auto withText = tesmora::drawQRCode(text, 1, 2, false, Color(0.2, 0.4, 0.6), background, 2.0);
        // The trailing false skips the SVG text; the picture must not depend on whether it is
        // written.
        auto without = tesmora::drawQRCode(text, 1, 2, false, Color(0.2, 0.4, 0.6), background, 2.0, false);
        ASSERT_TRUE(withText && without);
        EXPECT_TRUE(without->svg.empty());
        // qrCodeSvg rebuilds the text from the drawing alone, so it must equal the text drawQRCode
        // writes at once.
        EXPECT_EQ(tesmora::qrCodeSvg(*without), withText->svg);
        ASSERT_EQ(without->image->byteCount(), withText->image->byteCount());
        // The sizes were asserted equal just above, so memcmp over byteCount stays inside both
        // buffers.
        EXPECT_EQ(std::memcmp(without->image->data(), withText->image->data(), without->image->byteCount()), 0);
        // Every pixel of the background is the background colour, premultiplied.
        const uint8_t* corner = without->image->data();
        // With margin 2 the first pixel is quiet zone, and its fourth byte is the alpha: 255 for
        // the opaque yellow, lround(127.5) = 128 for alpha 0.5, and 0 for the clear colour.
        EXPECT_EQ(corner[3], static_cast<uint8_t>(std::lround(background.alpha * 255)));
    }
}

// The picture is the one the drawing context gives when every run is painted through it, rect
// by rect: at whole and at fractional scales, opaque and translucent colours, every margin.
TEST(GeneratorSvgTest, ThePictureIsTheOnePaintedRunByRun) {
    // One foreground and background pair to repaint with.
    struct Colours {
        Color foreground, background;
    };
    // Opaque on opaque, translucent on translucent, and translucent on fully clear, so each
    // blending case is compared.
    const Colours colours[] = {{Color::black(), Color::white()},
                               {Color(0.2, 0.4, 0.6), Color(1, 1, 0.8)},
                               {Color(0.2, 0.4, 0.6, 0.5), Color(0.9, 0.2, 0.1, 0.5)},
                               {Color(0.1, 0.7, 0.3, 0.8), Color(0, 0, 0, 0)}};
    const tesmora::QRCodeText text{"https://example.com/item/42?q=1", false, "UTF-8"};
    // The fractional scale 1.5 puts run edges between pixels, where the drawing's edge pixels must
    // still match the context's own.
    for (double scale : {1.0, 2.0, 3.0, 1.5})
        for (int margin : {0, 3})
            for (const Colours& c : colours) {
                SCOPED_TRACE(testing::Message() << "scale " << scale << ", margin " << margin);
                auto drawing = tesmora::drawQRCode(text, 1, margin, false, c.foreground, c.background, scale, false);
                ASSERT_TRUE(drawing);
                // A bitmap context sized to the side in points at the same scale as the drawing.
                auto context = platform::BitmapContext::create(drawing->side, drawing->side, scale, false);
                // Copy mode writes the background colour as it is, so a translucent background
                // replaces the context's initial contents instead of blending with them.
                context->setBlendMode(platform::BlendMode::Copy);
                context->setFillColor(c.background.red, c.background.green, c.background.blue, c.background.alpha);
                context->fillAll();
                // Runs are then blended over the background in normal mode, one fillRect per run,
                // each moduleSize high.
                context->setBlendMode(platform::BlendMode::Normal);
                context->setFillColor(c.foreground.red, c.foreground.green, c.foreground.blue, c.foreground.alpha);
                for (const auto& run : drawing->runs) context->fillRect(run.x, run.y, run.width, drawing->moduleSize);
                auto expected = context->takeImage();
                ASSERT_EQ(drawing->image->width(), expected->width());
                ASSERT_EQ(drawing->image->height(), expected->height());
                // Rows are compared one at a time over their first width × 4 bytes, so any padding
                // in the stride is ignored and a failure names the row.
                for (int y = 0; y < expected->height(); ++y)
                    ASSERT_EQ(std::memcmp(drawing->image->row(y), expected->row(y), size_t(expected->width()) * 4), 0)
                        << "row " << y;
            }
}

// ---- Images read back ----------------------------------------------------------------------

TEST(GeneratorImageTest, PngImagesDecodeToTheirTexts) {
    // One text with its level, margin and colours, and the letter the reader must report for that
    // level (0 to 3 give L, M, Q, H).
    struct Case {
        std::string text;
        int level;
        int margin;
        Color foreground, background;
        const char* ecLevel;
    };
    // The cases cover each level once, a non-ASCII text sent as UTF-8 bytes, and a 703-byte text
    // that needs a large version at level M.
    const std::vector<Case> cases = {
        {"hello", 0, 4, Color::black(), Color::white(), "L"},
        {"https://example.com/some/path?query=1", 1, 2, Color(0, 0, 0.5), Color(1, 1, 0), "M"},
        {"WIFI:S:Home;T:WPA;P:secret;;", 2, 1, Color(0.6, 0, 0), Color::grey(0.9), "Q"},
        {"Grüße, ünïcödé ✓ 日本", 3, 4, Color(0, 0.3, 0), Color::white(), "H"},
        {std::string(700, 'z') + "end", 1, 4, Color::black(), Color(0.8, 0.9, 1.0), "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // Encoding setting 0, so the label is UTF-8 even for the non-ASCII text.
        Defaults d(c.level, c.margin);
        QRCodeGenerator generator;
        generator.setCode(c.text);
        generator.setForegroundColor(c.foreground);
        generator.setBackgroundColor(c.background);
        ASSERT_TRUE(generator.drawCode(d.defaults));
        EXPECT_EQ(generator.encodingLabelText(), "UTF-8");
        // The image goes through a PNG round trip before reading, so the encoder and decoder are
        // checked along with the drawing.
        auto png = platform::encodePng(*generator.codeImage());
        ASSERT_TRUE(png);
        auto loaded = platform::decodeImageData(*png);
        ASSERT_TRUE(loaded) << loaded.error().message;
        auto read = readCode(**loaded);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, c.text);
        EXPECT_EQ(read->ecLevel, c.ecLevel);
        // The corners are quiet zone (or the finder pattern when there is no margin).
        const auto corner = generator.codeImage()->pixel(0, 0);
        const auto bg = platform::rgb8(c.background);
        EXPECT_EQ(corner, (platform::Pixel{uint8_t(bg.red), uint8_t(bg.green), uint8_t(bg.blue), 255}));
    }
}

// Checks each module of a level M symbol with margin 2 in the bitmap against the reference matrix.
TEST(GeneratorImageTest, ModulesAreSquaresOfTheForegroundColour) {
    Defaults d(1, 2);
    QRCodeGenerator generator;
    generator.setCode("module check");
    generator.setForegroundColor(Color(0.2, 0.4, 0.6));
    ASSERT_TRUE(generator.drawCode(d.defaults));
    const auto modules = referenceModules("module check", 1);
    const int n = static_cast<int>(modules.size());
    // Module (r, c) starts at pixel m × (2 + c), m × (2 + r) because of the two-module margin.
    const int m = generator.moduleSize();
    const auto& image = *generator.codeImage();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // Both corners of every module square.
            for (auto [dx, dy] : {std::pair{0, 0}, std::pair{m - 1, m - 1}}) {
                const auto p = image.pixel(m * (2 + c) + dx, m * (2 + r) + dy);
                const platform::Pixel expected =
                    modules[r][c] ? platform::Pixel{51, 102, 153, 255} : platform::Pixel{255, 255, 255, 255};
                ASSERT_EQ(p, expected) << r << "," << c;
            }
        }
}

// Alpha reaches the bitmap, but the SVG writes colours without alpha, so a half-transparent blue
// foreground still appears as #0000FF and a clear white background as #FFFFFF.
TEST(GeneratorImageTest, TranslucentColourIsTranslucentInTheImageAndOpaqueInTheSvg) {
    auto drawing = tesmora::drawQRCode({"alpha", false, "UTF-8"}, 0, 0, false, Color(0, 0, 1, 0.5), Color(1, 1, 1, 0));
    ASSERT_TRUE(drawing);
    // Top-left module is dark (finder pattern); the background is fully transparent.
    const auto dark = drawing->image->pixel(0, 0);
    // Half alpha is 127.5 × 1, which may round to 127 or 128, hence the slack of one.
    EXPECT_NEAR(dark.a, 128, 1);
    EXPECT_EQ(dark.r, 0);
    const int m = drawing->moduleSize;
    // Column 7 of row 0 is the light separator to the right of the finder, so a pixel just inside
    // it must be fully clear.
    EXPECT_EQ(drawing->image->pixel(m * 7 + 1, 1).a, 0);  // the light separator after the finder
    EXPECT_NE(drawing->svg.find("fill=\"#0000FF\""), std::string::npos);
    EXPECT_NE(drawing->svg.find("<path fill=\"#FFFFFF\""), std::string::npos);
}

// ---- Character encodings ---------------------------------------------------------------------

TEST(GeneratorEncodingTest, ShiftJisTextInKanjiMode) {
    const std::string text = "日本語のテキスト";
    const auto sjis = tesmora::qrCodeText(text, 1);
    EXPECT_TRUE(sjis.kanji);
    EXPECT_EQ(sjis.encodingName, "Shift_JIS");
    EXPECT_EQ(sjis.bytes.substr(0, 6), "\x93\xfa\x96\x7b\x8c\xea");
    // Eight characters of two bytes each give 16 bytes.
    EXPECT_EQ(sjis.bytes.size(), 16u);

    // Kanji mode packs two-byte characters into 13 bits: the symbol is no larger than in
    // 8-bit mode, and it reads back as the same text.
    Defaults d(3, 4, 1);
    QRCodeGenerator generator;
    generator.setCode(text);
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_EQ(generator.encodingLabelText(), "Shift_JIS");
    auto read = readCode(*generator.codeImage());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, text);
    std::string longer;
    // Four copies make 32 characters, so the symbol grows enough for the difference between modes
    // to show in its width.
    for (int i = 0; i < 4; ++i) longer += text;
    auto kanji = tesmora::drawQRCode(tesmora::qrCodeText(longer, 1), 3, 4, false, Color::black(), Color::white());
    auto bytes = tesmora::drawQRCode(tesmora::qrCodeText(longer, 0), 3, 4, false, Color::black(), Color::white());
    ASSERT_TRUE(kanji && bytes);
    // Strictly smaller: Kanji mode spends 13 bits per character where 8-bit mode spends 16.
    EXPECT_LT(kanji->symbolWidth, bytes->symbolWidth);

    // Mixed text with letters and digits.
    Defaults mixed(0, 4, 1);
    generator.setCode("東京 Tokyo 2026");
    ASSERT_TRUE(generator.drawCode(mixed.defaults));
    read = readCode(*generator.codeImage());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "東京 Tokyo 2026");
}

TEST(GeneratorEncodingTest, CharactersShiftJisLacksAreReplaced) {
    // An emoji and a Hangul syllable have no Shift_JIS code, and each becomes one question mark.
    const auto sjis = tesmora::qrCodeText("a😀b한c", 1);
    EXPECT_EQ(sjis.bytes, "a?b?c");
    Defaults d(0, 4, 1);
    QRCodeGenerator generator;
    generator.setCode("a😀b한c");
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_EQ(generator.encodingLabelText(), "Shift_JIS");
    auto read = readCode(*generator.codeImage());
    ASSERT_TRUE(read);
    // The replacement is encoded into the symbol itself, so reading back gives the question marks
    // rather than the original characters.
    EXPECT_EQ(read->text, "a?b?c");
}

TEST(GeneratorEncodingTest, OtherValuesMeanUtf8) {
    // Only 1 selects Shift_JIS; 0, 2, a negative value and a large value all leave the UTF-8 bytes
    // unchanged and unmarked.
    for (int value : {0, 2, -1, 99}) {
        const auto t = tesmora::qrCodeText("日本", value);
        EXPECT_FALSE(t.kanji);
        EXPECT_EQ(t.encodingName, "UTF-8");
        EXPECT_EQ(t.bytes, "日本");
    }
    // The encoder reads a C string: the text ends at a NUL.
    EXPECT_EQ(tesmora::qrCodeText(std::string("ab\0cd", 5), 0).bytes, "ab");
}

// ---- Failures ------------------------------------------------------------------------------

// A key window for the alerts, cleared again after the test.
class GeneratorFailureTest : public testing::Test {
protected:
    // Window state is reset first so that no alert or key window from an earlier test carries
    // over; the new window must be key for alerts to appear on it.
    void SetUp() override {
        platform::ui::Window::resetForTesting();
        window = platform::ui::Window::create();
        window->makeKeyAndVisible();
    }
    // The window is released before the reset so that no alert outlives the test.
    void TearDown() override {
        window.reset();
        platform::ui::Window::resetForTesting();
    }
    // Whether the error alert is up; dismisses it.
    bool takeErrorAlert() {
        // Returns false when no alert is shown. Otherwise it checks the title, the message, the
        // single OK button and the missing delegate, then dismisses the alert so the next check
        // starts without one.
        auto alert = window->visibleAlert();
        if (!alert) return false;
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(),
                  "An error occurred while generating the QR Code. The content to be encoded "
                  "may be too long. Please shorten it and try again.");
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        EXPECT_FALSE(alert->delegate());
        alert->dismissWithClickedButtonIndex(0, false);
        return true;
    }
    std::shared_ptr<platform::ui::Window> window;
};

// A good draw shows no alert. Failing at level H and then succeeding at level L with the same text
// shows that the alert follows the capacity of the level.
TEST_F(GeneratorFailureTest, TextTooLongForTheLevelRaisesTheAlert) {
    Defaults d(3, 4);
    QRCodeGenerator generator;
    generator.setCode("first");
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_FALSE(window->visibleAlert());

    // 1273 bytes is the most level H holds; one more fails there but fits level L.
    generator.setCode(std::string(1273, 'a'));
    // 1273 bytes is the level H limit, so this draw still succeeds, and its SVG becomes the
    // reference for what a failure keeps.
    EXPECT_TRUE(generator.drawCode(d.defaults));
    const std::string fullSvg = generator.codeVector();
    generator.setCode(std::string(1274, 'a'));
    // One byte over the limit: drawCode returns false and shows the alert.
    EXPECT_FALSE(generator.drawCode(d.defaults));
    EXPECT_TRUE(takeErrorAlert());
    // After a failure the bitmap is dropped, so export has nothing to return, while codeVector
    // still gives the last good SVG and the label stays UTF-8.
    EXPECT_FALSE(generator.codeImage());
    EXPECT_FALSE(generator.imageForExporting(d.defaults));
    EXPECT_EQ(generator.codeVector(), fullSvg) << "the last successful SVG is kept";
    EXPECT_EQ(generator.encodingLabelText(), "UTF-8");

    // Level L holds the 1274 bytes that are still set, so the same text now draws with no alert.
    Defaults low(0, 4);
    EXPECT_TRUE(generator.drawCode(low.defaults));
    EXPECT_FALSE(window->visibleAlert());
}

// Each case fails before any symbol exists: empty text, text whose leading NUL makes it empty for
// the encoder, levels 4 and -1, and a margin so large that no side can be built.
TEST_F(GeneratorFailureTest, EmptyTextUnknownLevelOrImpossibleSizeRaiseTheAlert) {
    QRCodeGenerator generator;
    Defaults ok(0, 4);
    Defaults badLevel(4, 4);
    Defaults negativeLevel(-1, 4);
    Defaults hugeMargin(0, 100000);
    struct Case {
        std::string text;
        const platform::UserDefaults* defaults;
    };
    for (const Case& c :
         {Case{"", &ok.defaults}, Case{std::string("\0abc", 4), &ok.defaults}, Case{"x", &badLevel.defaults},
          Case{"x", &negativeLevel.defaults}, Case{"x", &hugeMargin.defaults}}) {
        generator.setCode(c.text);
        EXPECT_FALSE(generator.drawCode(*c.defaults));
        // The alert is taken each time, so the next case starts without one.
        EXPECT_TRUE(takeErrorAlert());
        EXPECT_FALSE(generator.codeImage());
    }
}

// The label follows the encoding setting even when encoding fails, so a 3000-byte text too long
// for level H still reports Shift_JIS.
TEST_F(GeneratorFailureTest, ShiftJisLabelIsSetEvenWhenDrawingFails) {
    Defaults d(3, 4, 1);
    QRCodeGenerator generator;
    generator.setCode(std::string(3000, 'x'));
    EXPECT_FALSE(generator.drawCode(d.defaults));
    EXPECT_EQ(generator.encodingLabelText(), "Shift_JIS");
    EXPECT_TRUE(takeErrorAlert());
}

// ---- State: text choice, colours, export ---------------------------------------------------

TEST(GeneratorStateTest, EncryptedTextIsDrawnOnlyWhenEnabledAndSet) {
    // The encrypted text replaces the plain one only while encryption is enabled and an encrypted
    // text is set; enabling alone keeps the plain text.
    Defaults d(0, 4);
    QRCodeGenerator generator;
    generator.setCode("plain text");
    generator.setIsEncryptEnabled(true);  // the password prompt is still open
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_EQ(readCode(*generator.codeImage())->text, "plain text");
    generator.setEncryptedCode("ENC:AAAAAAAAAAA=");
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_EQ(readCode(*generator.codeImage())->text, "ENC:AAAAAAAAAAA=");
    // Disabling falls back to the plain text even though the encrypted one is still stored.
    generator.setIsEncryptEnabled(false);
    ASSERT_TRUE(generator.drawCode(d.defaults));
    EXPECT_EQ(readCode(*generator.codeImage())->text, "plain text");
}

TEST(GeneratorStateTest, ColoursComeFromTheDefaultsWithBlackOnWhiteForMissingOrUnreadable) {
    Defaults d;
    QRCodeGenerator generator;
    generator.setForegroundColor(Color(1, 0, 0));
    // loadColors replaces both colours from the defaults; missing keys give black and white,
    // overriding the red set just before.
    generator.loadColors(d.defaults);
    EXPECT_EQ(generator.foregroundColor(), Color::black());
    EXPECT_EQ(generator.backgroundColor(), Color::white());

    // Colours are stored with the colour archive helper, in the form loadColors reads back.
    platform::setColorForKey(d.defaults, "fg_color", Color(0.2, 0.4, 0.6));
    platform::setColorForKey(d.defaults, "bg_color", Color::grey(0.9));
    generator.loadColors(d.defaults);
    EXPECT_EQ(generator.foregroundColor(), Color(0.2, 0.4, 0.6));
    EXPECT_EQ(generator.backgroundColor(), Color::grey(0.9));
    generator.setCode("colours");
    ASSERT_TRUE(generator.drawCode(d.defaults));
    // Grey 0.9 becomes #E6E6E6 (229.5 rounds to 230) in the background path, and the foreground
    // colour appears on the rects.
    EXPECT_NE(generator.codeVector().find("<path fill=\"#E6E6E6\""), std::string::npos);
    EXPECT_NE(generator.codeVector().find("fill=\"#336699\" width="), std::string::npos);

    // Data under fg_color that cannot be read as a colour gives black, while bg_color, still
    // valid, keeps its grey.
    d.defaults.setData("fg_color", {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74});
    generator.loadColors(d.defaults);
    EXPECT_EQ(generator.foregroundColor(), Color::black());
    EXPECT_EQ(generator.backgroundColor(), Color::grey(0.9));
}

// imageForExporting reads the export size from qrcode_pes: 0 returns the drawn image itself, and a
// positive size returns a square of that many pixels at scale 1.
TEST(GeneratorStateTest, ExportSize) {
    Defaults d(0, 4);
    QRCodeGenerator generator;
    // Before any draw there is no image to export.
    EXPECT_FALSE(generator.imageForExporting(d.defaults)) << "nothing drawn yet";
    generator.setCode("export me");
    ASSERT_TRUE(generator.drawCode(d.defaults));

    // 0: the drawn image itself.
    EXPECT_EQ(generator.imageForExporting(d.defaults), generator.codeImage());

    // 1000: 1000 × 1000 pixels without smoothing, still readable.
    d.defaults.setDouble("qrcode_pes", 1000.0);
    auto big = generator.imageForExporting(d.defaults);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 1000);
    EXPECT_EQ(big->height(), 1000);
    EXPECT_EQ(big->scale(), 1.0);
    std::set<uint32_t> colours;
    // Samples every third pixel in both directions; smoothing would leave blended colours at
    // module edges, giving more than two distinct values.
    for (int y = 0; y < 1000; y += 3)
        for (int x = 0; x < 1000; x += 3) {
            const auto p = big->pixel(x, y);
            // Packs r, g, b and a into one 32-bit key for the set.
            colours.insert(p.r << 24 | p.g << 16 | p.b << 8 | p.a);
        }
    EXPECT_EQ(colours.size(), 2u) << "only the two colours: no smoothing";
    auto read = readCode(*big);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "export me");

    // A smaller size also keeps sharp modules.
    d.defaults.setDouble("qrcode_pes", 200.0);
    auto small = generator.imageForExporting(d.defaults);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 200);
    // A default-built drawing has no image, so it exports to null.
    EXPECT_EQ(tesmora::qrImageForExporting(tesmora::QRCodeDrawing{}, 100), nullptr);
    auto drawing =
        tesmora::drawQRCode(tesmora::qrCodeText("export me", 0), 0, 4, false, Color::black(), Color::white());
    ASSERT_TRUE(drawing);
    // A negative size also gives null rather than an image.
    EXPECT_EQ(tesmora::qrImageForExporting(*drawing, -5), nullptr);
}

// pngDataForExporting writes the export image as a one-bit palette PNG, with a tRNS chunk only
// when a colour is translucent.
TEST(GeneratorStateTest, PngDataIsAPalettePngOfTheExportImage) {
    Defaults d(1, 2);
    QRCodeGenerator generator;
    // Nothing has been drawn yet, so the error kind is NotFound.
    EXPECT_EQ(generator.pngDataForExporting(d.defaults).error().kind, platform::Error::Kind::NotFound);
    generator.setCode("https://example.com/png");
    struct Case {
        Color foreground, background;
        double exportSize;
        bool transparency;
    };
    // A background with alpha 0.4, the case that needs a transparency chunk.
    const Color glass(0.9, 0.9, 1.0, 0.4);
    for (const Case& c : {Case{Color::black(), Color::white(), 0, false}, Case{Color(0.1, 0.2, 0.6), glass, 0, true},
                          Case{Color::black(), Color::white(), 333, false}}) {
        SCOPED_TRACE(c.exportSize);
        generator.setForegroundColor(c.foreground);
        generator.setBackgroundColor(c.background);
        // Export size 0 uses the drawn image; 333 scales it to a 333-pixel square.
        d.defaults.setDouble("qrcode_pes", c.exportSize);
        ASSERT_TRUE(generator.drawCode(d.defaults));
        auto png = generator.pngDataForExporting(d.defaults);
        ASSERT_TRUE(png) << png.error().message;
        // 33 bytes cover the 8-byte signature and the 25-byte IHDR chunk, so offsets 24 and 25 lie
        // inside that chunk.
        ASSERT_GT(png->size(), 33u);
        // In IHDR, byte 24 is the bit depth and byte 25 the colour type; type 3 means palette, and
        // a depth of 1 fits exactly the two colours.
        EXPECT_EQ((*png)[25], 3) << "palette";
        EXPECT_EQ((*png)[24], 1) << "one bit per pixel";
        const std::string bytes(png->begin(), png->end());
        // A plain search for the chunk name; whether it is found must match whether the case has a
        // translucent colour.
        EXPECT_EQ(bytes.find("tRNS") != std::string::npos, c.transparency);
        auto back = platform::decodeImageData(*png);
        ASSERT_TRUE(back);
        // The decoded PNG must have the same pixels as the export image for the same settings.
        EXPECT_TRUE((*back)->samePixels(*generator.imageForExporting(d.defaults)));
    }
}
