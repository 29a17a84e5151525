/*
 * Tests the PNG-to-PDF print path and the print options screen with one small PNG made in SetUp.
 * The PDF cases check each paper size through the /MediaBox written into the file, read back whole
 * by slurp. The options tests use the shared PrintInteractionController, whose paper choice lasts
 * from one test to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Paths.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Print.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode into a string, so PDF bytes come back unchanged.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PrintTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A 21 × 21 opaque black image, encoded once as PNG and used as the printing item in every
        // test.
        auto img = Image::create(21, 21, PixelFormat::BGRA32);
        img->fill({0, 0, 0, 255});
        png = *encodePng(*img);
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
    }
    std::vector<uint8_t> png;
    std::shared_ptr<ViewController> root;
};

TEST_F(PrintTest, PagesHaveThePaperSize) {
    struct Case {
        PaperSize paper;
        PrintInfo::Orientation orientation;
        std::string mediaBox;
    };
    // Page sizes in PDF points (1/72 inch). Letter is 8.5 × 11 in, so 612 × 792. A4 is 210 mm: 210
    // / 25.4 × 72 ≈ 595.2756. Landscape swaps the sides, which gives A5 as 595.2756 × 419.5276.
    const Case cases[] = {
        {PaperSize::Letter, PrintInfo::Orientation::Portrait, "/MediaBox [ 0 0 612 792 ]"},
        {PaperSize::A4, PrintInfo::Orientation::Portrait, "/MediaBox [ 0 0 595.2756 841.8898 ]"},
        {PaperSize::A5, PrintInfo::Orientation::Landscape, "/MediaBox [ 0 0 595.2756 419.5276 ]"},
    };
    for (auto& c : cases) {
        fs::path out = dir.path() / (paperName(c.paper) + ".pdf");
        ASSERT_TRUE(printPngToPdf(png, c.paper, c.orientation, out));
        std::string pdf = slurp(out);
        // rfind at position 0 checks only whether the file begins with the PDF header.
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
        EXPECT_NE(pdf.find(c.mediaBox), std::string::npos) << paperName(c.paper);
    }
    // Input that is not a PNG makes the call fail, and no output file is left behind.
    auto bad = printPngToPdf({'n', 'o', 't'}, PaperSize::A4, PrintInfo::Orientation::Portrait, dir.path() / "bad.pdf");
    EXPECT_FALSE(bad);
    EXPECT_FALSE(fs::exists(dir.path() / "bad.pdf"));
}

TEST_F(PrintTest, OptionsScreenChoosesPaperAndPrintsIntoTheDataFolder) {
    auto& pc = PrintInteractionController::shared();
    pc.setPrintingItem(png);
    pc.setPrintInfo({"QR Code", PrintInfo::OutputType::Photo, PrintInfo::Orientation::Portrait});
    std::vector<std::pair<bool, std::string>> done;
    ASSERT_TRUE(pc.presentAnimated(false, [&](PrintInteractionController&, bool completed, const std::string& e) {
        done.push_back({completed, e});
    }));
    std::string screen = driver.render();
    EXPECT_NE(screen.find("[Cancel]  Printer Options  [Print]"), std::string::npos) << screen;
    // Letter is the choice the screen shows as selected before any row is picked.
    EXPECT_NE(screen.find("Letter ✓"), std::string::npos);
    ASSERT_TRUE(driver.selectRow("A5"));
    EXPECT_EQ(pc.paper(), PaperSize::A5);
    EXPECT_NE(driver.render().find("A5 ✓"), std::string::npos);
    ASSERT_TRUE(driver.tap("Print"));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].first);
    EXPECT_EQ(pc.lastOutputFile().parent_path(), Paths::dataDir() / "Printed");
    // The file name begins with the job name, with its space written as an underscore.
    EXPECT_EQ(pc.lastOutputFile().filename().string().rfind("QR_Code-", 0), 0u);
    // A5 printed in portrait: the narrow side, 419.5276, is the width.
    EXPECT_NE(slurp(pc.lastOutputFile()).find("/MediaBox [ 0 0 419.5276 595.2756 ]"), std::string::npos);
    EXPECT_FALSE(pc.isPresented());
    EXPECT_EQ(root->modalViewController(), nullptr);

    ASSERT_TRUE(pc.presentAnimated(false, [&](PrintInteractionController&, bool completed, const std::string&) {
        done.push_back({completed, ""});
    }));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(done.back().first);
    // Sets the shared controller back to Letter, since it keeps the paper chosen here and the next
    // test to present it expects Letter.
    pc.setPaper(PaperSize::Letter);
}

TEST_F(PrintTest, TabletShowsOptionsFromABarButton) {
    useTablet();
    root = std::make_shared<ViewController>();
    auto bar = std::make_shared<Toolbar>(Rect{0, 0, 768, 44});
    auto action = BarButtonItem::withSystemItem(BarButtonSystemItem::Action);
    bar->setItems({action});
    root->view()->addSubview(bar);
    window->setRootViewController(root);
    auto& pc = PrintInteractionController::shared();
    pc.setPrintingItem(png);
    // On the tablet, presenting without an anchor fails; the options need a bar button to hang
    // their pop-over from.
    EXPECT_FALSE(pc.presentAnimated(false, nullptr));
    ASSERT_TRUE(pc.presentFromBarButtonItem(action, true, nullptr));
    EXPECT_NE(driver.render().find("Pop-over from [Action]:"), std::string::npos) << driver.render();
    pc.dismissAnimated(false);
    EXPECT_TRUE(window->visiblePopovers().empty());
}

}  // namespace
}  // namespace platform::ui::test
