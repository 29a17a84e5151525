// The generator's export forms apart from its screens: the mail body, the printed page, the
// half-block drawing for a terminal and the zip archive for the cloud storage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "creation/CodeGeneratorExports.h"
#include "creation/QRCodeArchive.h"
#include "creation/QRCodeGenerator.h"
#include "platform/foundation/Localization.h"
#include "platform/media/ImageFile.h"
#include "tests/creation/GeneratorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

struct Drawn {
    TempDir dir;
    platform::UserDefaults defaults{dir.path() / "defaults.json"};
    QRCodeGenerator generator;
    Drawn(const std::string& text, int margin = 4, platform::Color fg = platform::Color::black(),
          platform::Color bg = platform::Color::white(), double screenScale = 2.0) {
        defaults.setInteger("qrcode_ecl", 1);
        defaults.setInteger("qrcode_margin", margin);
        generator.setScreenScale(screenScale);
        generator.setCode(text);
        generator.setForegroundColor(fg);
        generator.setBackgroundColor(bg);
        generator.drawCode(defaults);
    }
};

TEST(GeneratorMailTest, OnlyAWebAddressOnTheFirstLineGoesAboveTheSentence) {
    struct Case {
        std::string code;
        bool above;
    };
    for (const Case& c : {
             Case{"http://example.com", true},
             Case{"HTTPS://EXAMPLE.COM/a", true},
             Case{"https://a\nsecond line", true},
             Case{" http://example.com", false},
             Case{"ftp://example.com", false},
             Case{"https://\nexample.com", false},
             Case{"text\nhttp://example.com", false},
             Case{"mailto:a@example.com", false},
         }) {
        EXPECT_EQ(isMailableWebAddress(c.code), c.above) << c.code;
        const std::string body = generatorMailBody(c.code, false, "http://product.example/");
        EXPECT_EQ(body.rfind("QR Code created using Tesmora Pro.<br />http://product.example/", 0) == 0, !c.above)
            << body;
    }
    EXPECT_EQ(generatorMailBody("http://a.example", false, "P"),
              "http://a.example<br /><br />QR Code created using Tesmora Pro.<br />P");
    EXPECT_EQ(generatorMailBody("secret", true, "P"), "Encrypted QR Code created using Tesmora Pro.<br />P");
    // An encrypted web address stays out of the body: the mail holds no plain text of the code.
    EXPECT_EQ(generatorMailBody("https://intranet.example/salaries", true, "P"),
              "Encrypted QR Code created using Tesmora Pro.<br />P");
}

TEST(GeneratorMailTest, TheCodesTextIsEscapedInTheHtmlBody) {
    const std::string code = "http://x.example/?q=<script>alert('1')</script>&b=\"2\"";
    const std::string body = generatorMailBody(code, false, "P");
    EXPECT_EQ(body.find("<script>"), std::string::npos) << body;
    EXPECT_EQ(body.rfind("http://x.example/?q=&lt;script&gt;alert(&#39;1&#39;)&lt;/script&gt;&amp;b=&quot;2&quot;"
                         "<br /><br />",
                         0),
              0u)
        << body;
}

TEST(GeneratorPrintTest, ThePageHasThePapersSizeAndTheCodeIn87PercentOfItsWidthInTheMiddle) {
    Drawn drawn("printed code");
    ASSERT_TRUE(drawn.generator.codeImage());
    struct Case {
        int paper;
        double width, height, side;
    };
    for (const Case& c : {Case{0, 612, 792, 532.44}, Case{1, 595.2, 841.8, 517.824}, Case{2, 420.4, 595.2, 365.748}}) {
        EXPECT_NEAR(generatorPrintedCodeSide(c.width), c.side, 1e-3);
        auto page = generatorPrintPage(*drawn.generator.codeImage(), c.paper);
        ASSERT_TRUE(page);
        // As many pixels a point as the code image has across the code's square on the page.
        const double k = generatorPrintScale(*drawn.generator.codeImage(), c.paper);
        EXPECT_NEAR(k * c.side, drawn.generator.codeImage()->width(), 1e-3 * c.side) << c.paper;
        EXPECT_EQ(page->scale(), k);
        EXPECT_EQ(page->width(), static_cast<int>(std::ceil(c.width * k)));
        EXPECT_EQ(page->height(), static_cast<int>(std::ceil(c.height * k)));
        EXPECT_EQ(readSymbol(*page), "printed code") << c.paper;
        // The code's square in points (its white quiet zone included; edges that cover part of
        // a pixel count) and the transparent page around it.
        int left = page->width(), right = -1, top = page->height(), bottom = -1;
        for (int y = 0; y < page->height(); ++y)
            for (int x = 0; x < page->width(); ++x)
                if (page->pixel(x, y).a != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_NEAR((right - left + 1) / k, c.side, 1.0) << c.paper;
        EXPECT_NEAR((bottom - top + 1) / k, c.side, 1.0) << c.paper;
        EXPECT_NEAR(left / k, (c.width - c.side) / 2, 1.0) << c.paper;
        EXPECT_NEAR(top / k, (c.height - c.side) / 2, 1.0) << c.paper;
    }
}

TEST(GeneratorPrintTest, ALargeCodeKeepsEveryPixelOfItsModulesOnThePage) {
    // Version 40 at level M, drawn on the phone with its smallest modules (5 points, 10 pixels).
    Drawn drawn(std::string(2300, 'x'));
    ASSERT_TRUE(drawn.generator.codeImage());
    ASSERT_EQ(drawn.generator.modules(), 177 + 8);
    ASSERT_EQ(drawn.generator.moduleSize(), 5);
    for (int paper : {0, 1, 2}) {
        auto page = generatorPrintPage(*drawn.generator.codeImage(), paper);
        ASSERT_TRUE(page);
        // At one pixel a point a module of A5's code would be under 2 pixels.
        const double modulePixels = generatorPrintedCodeSide(generatorPaper(paper).width) * page->scale() / 185;
        EXPECT_NEAR(modulePixels, 10.0, 0.01) << paper;
        EXPECT_EQ(readSymbol(*page), std::string(2300, 'x')) << paper;
    }
    // A small code's page needs no more than a pixel a point beyond the image's own.
    Drawn small("small");
    EXPECT_GE(generatorPrintScale(*small.generator.codeImage(), 0), 1.0);
}

// Small codes on a screen of one pixel a point are drawn smaller than the printed square: the
// page enlarges every pixel of them by the same whole number, so that modules keep one width.
TEST(GeneratorPrintTest, EveryModuleOnThePageHasWholePixelsOfOneWidth) {
    struct Case {
        std::string text;
        double screenScale;
        int symbol;  // modules, quiet zone left out
    };
    for (const Case& c : {Case{"small", 1.0, 21}, Case{"small", 2.0, 21}, Case{std::string(300, 's'), 1.0, 69},
                          Case{std::string(2300, 'x'), 1.0, 177}}) {
        Drawn drawn(c.text, 4, platform::Color::black(), platform::Color::white(), c.screenScale);
        ASSERT_TRUE(drawn.generator.codeImage());
        for (int paper : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(c.text.size()) + " at " + std::to_string(c.screenScale) + " on " +
                         std::to_string(paper));
            auto page = generatorPrintPage(*drawn.generator.codeImage(), paper);
            ASSERT_TRUE(page);
            const MeasuredCode m = measureCode(*page, c.symbol);
            EXPECT_GE(m.module, drawn.generator.moduleSize() * c.screenScale);
            EXPECT_EQ(m.module % static_cast<int>(drawn.generator.moduleSize() * c.screenScale), 0);
            EXPECT_TRUE(m.evenTiming);
            EXPECT_LE(std::abs(m.left - m.right), 1);
            EXPECT_EQ(readSymbol(*page), c.text);
        }
    }
}

TEST(GeneratorExportSizeTest, ModulesGetWholePixelsAtLeastThreeWithTheCodeInTheMiddleOrTheSizeIsRaised) {
    struct Case {
        float chosen;
        int modules;
        float exported;
        int modulePixels;  // 0: no layout (the drawn image, or no picture)
        int offset;
        bool raised;
    };
    for (const Case& c : {
             Case{0, 185, 0, 0, 0, false},           // as drawn
             Case{256, 29, 256, 8, 12, false},       // 232 pixels of code, 24 more of quiet zone
             Case{256, 185, 555, 3, 0, true},        // 1.4 pixels a module
             Case{512, 185, 555, 3, 0, true},        // 2.8: modules of 2 and 3 pixels in turn
             Case{1024, 185, 1024, 5, 49, false},    // 925 pixels of code; the odd one goes right
             Case{2048, 185, 2048, 11, 6, false},    // 2035 pixels of code
             Case{86, 29, 87, 3, 0, true},           // under three
             Case{87, 29, 87, 3, 0, false},          // exactly three
             Case{88, 29, 88, 3, 0, false},          // the pixel left over goes right
             Case{1000.7f, 29, 1000, 34, 7, false},  // whole pixels
             Case{256, 0, 256, 0, 0, false},         // nothing drawn
             Case{-5, 29, -5, 0, 0, false},          // no picture can be made
         }) {
        SCOPED_TRACE(std::to_string(c.chosen) + " " + std::to_string(c.modules));
        EXPECT_EQ(qrExportSize(c.chosen, c.modules), c.exported);
        const auto layout = qrExportLayout(c.chosen, c.modules);
        ASSERT_EQ(layout.has_value(), c.modulePixels > 0);
        if (!layout) continue;
        EXPECT_EQ(layout->side, c.exported);
        EXPECT_EQ(layout->modulePixels, c.modulePixels);
        EXPECT_EQ(layout->offset, c.offset);
        EXPECT_EQ(layout->raised, c.raised);
    }

    // A version 38 code exported at 256 pixels: 1.4 pixels a module would be read by no one.
    Drawn big(std::string(2050, 'y'));
    ASSERT_TRUE(big.generator.codeImage());
    const int modules = big.generator.modules();
    ASSERT_GT(modules * 3, 256);
    big.defaults.setDouble("qrcode_pes", 256);
    auto raised = big.generator.imageForExporting(big.defaults);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->width(), 3 * modules);
    EXPECT_EQ(readSymbol(*raised), std::string(2050, 'y'));
    const std::string note = big.generator.exportSizeNote(big.defaults);
    EXPECT_NE(note.find(std::to_string(3 * modules) + " \xC3\x97 " + std::to_string(3 * modules) + " pixels"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("256"), std::string::npos) << note;
    // A size that is enough is kept, and nothing is said.
    big.defaults.setDouble("qrcode_pes", 1024);
    EXPECT_EQ(big.generator.imageForExporting(big.defaults)->width(), 1024);
    EXPECT_EQ(big.generator.exportSizeNote(big.defaults), "");
}

TEST(GeneratorExportSizeTest, AFullyTransparentBackgroundIsExportedOnWhite) {
    for (const platform::Color& background : {platform::Color(0, 0, 0, 0), platform::Color(1, 1, 1, 0)}) {
        Drawn drawn("see-through", 4, platform::Color::black(), background);
        for (double size : {0.0, 512.0}) {
            drawn.defaults.setDouble("qrcode_pes", size);
            auto image = drawn.generator.imageForExporting(drawn.defaults);
            ASSERT_TRUE(image);
            const platform::Pixel corner = image->pixel(1, 1);  // the quiet zone
            EXPECT_EQ(corner.a, 255) << size;
            EXPECT_EQ(corner.r, 255) << size;
            EXPECT_EQ(corner.g, 255) << size;
            EXPECT_EQ(corner.b, 255) << size;
            auto png = drawn.generator.pngDataForExporting(drawn.defaults);
            ASSERT_TRUE(png);
            auto decoded = platform::decodeImageData(*png);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(readSymbol(*(*decoded)), "see-through") << size;
        }
        // The SVG, which writes no alpha, has a white background too.
        EXPECT_NE(drawn.generator.codeVector().find("<path fill=\"#FFFFFF\""), std::string::npos);
        // The screen's own image stays as chosen.
        EXPECT_EQ(drawn.generator.codeImage()->pixel(1, 1).a, 0);
    }
    // A background with some colour left is exported as it is.
    Drawn half("half", 4, platform::Color::black(), platform::Color(1, 1, 1, 0.5));
    half.defaults.setDouble("qrcode_pes", 0);
    EXPECT_EQ(half.generator.imageForExporting(half.defaults), half.generator.codeImage());
}

// Half blocks, read back by the decoder as a terminal shows them.
TEST(GeneratorTerminalTest, HalfBlocksOfACodeAreReadBackByTheDecoder) {
    struct Case {
        std::string text;
        int margin;
        platform::Color fg, bg;
    };
    for (const Case& c : {
             Case{"http://example.com/terminal", 4, platform::Color::black(), platform::Color::white()},
             Case{"no quiet zone of its own", 0, platform::Color::black(), platform::Color::white()},
             Case{"odd rows: one module", 1, platform::Color::black(), platform::Color::white()},
             Case{"colours", 2, platform::Color(0.6, 0, 0, 1), platform::Color(1, 1, 0.5, 1)},
             Case{"light on dark", 4, platform::Color::white(), platform::Color::black()},
             Case{"translucent", 4, platform::Color(0, 0, 0.5, 0.6), platform::Color::white()},
         }) {
        Drawn drawn(c.text, c.margin, c.fg, c.bg);
        ASSERT_TRUE(drawn.generator.codeImage()) << c.text;
        auto lines = halfBlockLines(*drawn.generator.codeImage(), drawn.generator.moduleSize(), c.fg, c.bg);
        ASSERT_FALSE(lines.empty());
        // Two modules a line, the quiet zone (at least two modules) light all round.
        const int modules = drawn.generator.side() / drawn.generator.moduleSize();
        const int total = modules + 2 * std::max(0, 2 - c.margin);
        EXPECT_EQ(lines.size(), static_cast<size_t>((total + 1) / 2)) << c.text;
        std::string light;
        for (int i = 0; i < total; ++i) light += "█";
        EXPECT_EQ(lines.front(), light) << c.text;
        EXPECT_EQ(lines.front().size(), lines.back().size());
        auto picture = halfBlockPicture(lines);
        EXPECT_EQ(readSymbol(*picture), c.text) << c.text;
    }
}

class ArchiveTest : public ::testing::Test {
protected:
    TempDir temp;
    std::vector<fs::path> folders() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(temp.path())) out.push_back(e.path());
        return out;
    }
};

TEST_F(ArchiveTest, HoldsThePngThenTheSvgAtLevelNineInAPrivateFolderRemovedAfterUse) {
    Drawn drawn("archived");
    auto png = platform::encodePng(*drawn.generator.codeImage());
    ASSERT_TRUE(png);
    auto archive =
        QRCodeArchive::write("qrcode-20251206-054640.", std::optional(*png), drawn.generator.codeVector(), temp.path());
    ASSERT_TRUE(archive) << archive.error().message;
    const fs::path path = (*archive)->path();
    EXPECT_EQ((*archive)->fileName(), "qrcode-20251206-054640.zip");
    EXPECT_EQ(path.filename(), "qrcode-20251206-054640.zip");
    struct stat info {};
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(path.parent_path().parent_path(), temp.path());

    auto entries = readZip(path);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "qrcode-20251206-054640.png");
    EXPECT_EQ((*entries)[1].name, "qrcode-20251206-054640.svg");
    for (auto& e : *entries) {
        EXPECT_TRUE(e.deflated) << e.name;
        EXPECT_TRUE(e.maximumCompression) << e.name;
    }
    auto image = platform::decodeImageData((*entries)[0].data);
    ASSERT_TRUE(image);
    EXPECT_EQ(readSymbol(*(*image)), "archived");
    const std::string svg((*entries)[1].data.begin(), (*entries)[1].data.end());
    EXPECT_EQ(svg, drawn.generator.codeVector());
    EXPECT_EQ(readSymbol(*rasterizeSvg(svg)), "archived");

    archive = platform::unexpected(platform::Error::Kind::Cancelled, "released");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(folders().empty());
}

TEST_F(ArchiveTest, MissingPartsAreLeftOutAndNothingToPackFails) {
    auto svgOnly = QRCodeArchive::write("qrcode-x.", std::nullopt, std::string("<svg/>"), temp.path());
    ASSERT_TRUE(svgOnly);
    auto entries = readZip((*svgOnly)->path());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "qrcode-x.svg");

    auto nothing = QRCodeArchive::write("qrcode-y.", std::nullopt, std::nullopt, temp.path());
    EXPECT_FALSE(nothing);
    auto unwritable = QRCodeArchive::write("qrcode-z.", std::nullopt, std::string("x"), "/proc/no-such-folder");
    EXPECT_FALSE(unwritable);
    EXPECT_EQ(folders().size(), 1u);  // only the archive that is still held
}

TEST_F(ArchiveTest, TwoArchivesOfTheSameSecondHaveDifferentNamesAndFolders) {
    const std::string first = QRCodeArchive::uniqueBaseName("20300101-000000");
    const std::string second = QRCodeArchive::uniqueBaseName("20300101-000000");
    EXPECT_EQ(first, "qrcode-20300101-000000.");
    EXPECT_EQ(second, "qrcode-20300101-000000-2.");
    auto a = QRCodeArchive::write(first, std::nullopt, std::string("a"), temp.path());
    auto b = QRCodeArchive::write(first, std::nullopt, std::string("b"), temp.path());
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE((*a)->path(), (*b)->path());
    EXPECT_EQ(folders().size(), 2u);
}

}  // namespace
}  // namespace tesmora::test
