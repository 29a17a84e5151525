// Decoding photos picked from the albums on the phone's Scan tab: the ladder of sizes and
// derived pictures, the "Decoding Failed" outcome, move and scale, and unreadable photos.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"
#include "platform/media/Sound.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Window.h"
#include "scanning/Decoder.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tests/scanning/ScanTabTest.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/symbols/PhotoCorpus.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace fs = std::filesystem;
using namespace tesmora;
using namespace platform::ui;
using platform::Image;
using platform::Pixel;
using platform::PixelFormat;

namespace {

using test::encodeSymbol;
using test::noisePhoto;
using test::paint;
using test::photoOf;
using test::Symbology;

// A page of one grey value, as a photo (BGRA).
std::shared_ptr<Image> page(int width, int height, uint8_t light = 255) {
    return test::page(width, height, light, PixelFormat::BGRA32);
}

// ---- a Scan tab on a phone --------------------------------------------------------------------

class AlbumTest : public test::ScanTabTest {
protected:
    void SetUp() override {
        ScanTabTest::SetUp();
        fs::create_directories(data.path() / "album");
        ImagePickerController::setPhotoLibraryDir(data.path() / "album");
    }
    void TearDown() override {
        releaseScanTab();
        ImagePickerController::setPhotoLibraryDir({});
        ScanTabTest::TearDown();
    }

    static void settle() {
        for (int i = 0; i < 4; ++i) {
            settleAnimations(30);
            platform::RunLoop::main().runUntilIdle();
        }
    }
    void addPhoto(const std::string& name, const Image& image) {
        ASSERT_TRUE(platform::writePng(image, (data.path() / "album" / name).string()));
    }
    // Opens the album picker from the Scan screen and picks the photo; the ladder then runs.
    void pick(const std::string& name) {
        ASSERT_TRUE(driver.tap("Scan from Photo Albums"));
        settle();
        ASSERT_TRUE(driver.selectRow(name)) << driver.render();
        if (scan->moveAndScale()) {
            ASSERT_TRUE(driver.tap("Choose"));
        }
        settle();
    }
    std::shared_ptr<AlertView> alert() const { return window->visibleAlert(); }
    std::vector<test::RecordingNavigator::StoredCode> saved() const { return navigator->stored(); }
};

// ---- found through the ladder ------------------------------------------------------------------

TEST_F(AlbumTest, EachSymbologyIsFoundAtTheFirstSizeAndShown) {
    struct Case {
        Symbology symbology;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {Symbology::QRCode, "QRCode", "QR photo text"},
        {Symbology::DataMatrix, "DataMatrix", "DATA MATRIX PHOTO"},
        {Symbology::Aztec, "Aztec", "Aztec photo text"},
    };
    showScanTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t before = saved().size();
        const std::string name = std::string(c.name) + ".png";
        addPhoto(name, *photoOf(c.symbology, c.text, 800, 600, 10));
        pick(name);

        ASSERT_EQ(scan->albumDecodeTrace().size(), 1u);
        EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 800, 600}));
        const auto stored = saved();
        ASSERT_EQ(stored.size(), before + 1);
        EXPECT_EQ(stored.back().rawData, c.text);
        EXPECT_EQ(stored.back().codeType, "Text");
        EXPECT_TRUE(stored.back().scanned);
        ASSERT_FALSE(navigator->results.empty());
        EXPECT_EQ(navigator->results.back().rawText, c.text);
        EXPECT_EQ(navigator->results.back().kind, "Text");
        EXPECT_EQ(topScreen(), navigator->results.back().screen);
        // The decode state is back at its start and the overlay is gone.
        EXPECT_FALSE(scan->albumDecodeInProgress());
        EXPECT_EQ(scan->pickerDecodeCurrentSize(), 0);
        EXPECT_EQ(scan->pickerDecodeCurrentProgress(), 0);
        EXPECT_FALSE(scan->pickerImageResized());
        EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
        EXPECT_FALSE(alert());
        scan->navigationController()->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(AlbumTest, ALightSymbolOnDarkIsFoundInTheInvertedPass) {
    showScanTab();
    addPhoto("negative.png", *photoOf(Symbology::QRCode, "negative", 640, 640, 12, 255, 0));
    pick("negative.png");
    ASSERT_EQ(scan->albumDecodeTrace().size(), 2u);
    EXPECT_EQ(scan->albumDecodeTrace()[1].pass, ScanViewController::kPassInverted);
    EXPECT_EQ(scan->albumDecodeTrace()[1].sizeIndex, 0);
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].rawData, "negative");
}

// ---- no code -----------------------------------------------------------------------------------

TEST_F(AlbumTest, APhotoWithoutACodeTriesEveryPassAtEverySizeThenItsOwnSizeThenTheOtherWaysThenSaysDecodingFailed) {
    struct Case {
        const char* model;
        std::size_t decodes;  // the ladder's, then the two passes at the photo's own size
        int passesPerSize;
    };
    const Case cases[] = {{"iPhone4,1", 32, 4}, {"iPhone1,2", 16, 2}};  // the oldest phones skip sharpening
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        auto profile = platform::DeviceProfile::phone();
        profile.model = c.model;
        platform::DeviceProfile::setCurrent(profile);
        showScanTab();
        addPhoto("noise.png", *noisePhoto(300, 300));
        pick("noise.png");

        const auto& trace = scan->albumDecodeTrace();
        const auto extra = static_cast<std::size_t>(ScanViewController::albumExtraPassCount());
        ASSERT_EQ(trace.size(), c.decodes + 2 + extra);
        for (std::size_t i = 0; i < c.decodes; ++i) {
            EXPECT_EQ(trace[i].sizeIndex, static_cast<int>(i) / c.passesPerSize);
            EXPECT_EQ(trace[i].pass, static_cast<int>(i) % c.passesPerSize);
        }
        const int own = ScanViewController::kPickerDecodeSizeCount;
        EXPECT_EQ(trace[c.decodes],
                  (ScanViewController::AlbumDecodeStep{own, ScanViewController::kPassFullSize, 300, 300}));
        EXPECT_EQ(trace[c.decodes + 1],
                  (ScanViewController::AlbumDecodeStep{own, ScanViewController::kPassFullSizeInverted, 300, 300}));
        // Only then the other ways of reading it, each once.
        for (std::size_t k = 0; k < extra; ++k) {
            EXPECT_EQ(trace[c.decodes + 2 + k].sizeIndex, own + 1);
            EXPECT_EQ(trace[c.decodes + 2 + k].pass, ScanViewController::kPassExtra + static_cast<int>(k));
        }
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Decoding Failed");
        EXPECT_EQ(alert()->message(), "The image could not be decoded. Please check that it is a valid QR Code image.");
        EXPECT_EQ(alert()->buttonTitleAtIndex(0), "OK");
        EXPECT_TRUE(saved().empty());
        EXPECT_FALSE(scan->albumDecodeInProgress());
        EXPECT_EQ(scan->pickerDecodeCurrentSize(), 0);
        EXPECT_FALSE(scan->pickerImageInverted());
        EXPECT_FALSE(scan->pickerImageResizedSharpened());
        EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
        EXPECT_TRUE(scan->decodeLabel()->isHidden());
        EXPECT_FALSE(scan->decodeIndicator()->isAnimating());
        EXPECT_EQ(topScreen(), scan);
        ASSERT_TRUE(driver.dismissAlert("OK"));
        Window::resetForTesting();
    }
}

// A step of the decode that fails with an exception (a picture that cannot be made, memory that
// runs out) ends the decode there as a photo without a code: the album's own alert, the state
// back at its start, the overlay gone, nothing stored; the decode neither hangs nor goes on.
TEST_F(AlbumTest, AStepThatThrowsEndsTheDecodeWithDecodingFailed) {
    struct Case {
        const char* step;
        std::size_t failingStep;  // index of the step in the trace
        bool standardException;
    };
    const std::size_t ladder = 32, ownSize = ladder + 2;
    const Case cases[] = {
        {"the first pass, started by the tab", 0, true},
        {"the inverted pass, started by the decoder's answer", 1, true},
        {"the next size", 4, false},
        {"the photo at its own size", ladder, true},
        {"the first other way", ownSize, false},
    };
    showScanTab();
    addPhoto("noise.png", *noisePhoto(300, 300));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::size_t steps = 0;
        scan->setAlbumDecodeStepObserver([&](const ScanViewController::AlbumDecodeStep&) {
            if (steps++ != c.failingStep) return;
            if (c.standardException) throw std::length_error("image exceeds the pixel limit");
            throw 7;
        });
        pick("noise.png");

        EXPECT_EQ(scan->albumDecodeTrace().size(), c.failingStep + 1) << "the decode went on after the failed step";
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Decoding Failed");
        EXPECT_EQ(alert()->message(), "The image could not be decoded. Please check that it is a valid QR Code image.");
        EXPECT_FALSE(scan->albumDecodeInProgress());
        EXPECT_EQ(scan->pickerDecodeCurrentSize(), 0);
        EXPECT_EQ(scan->pickerDecodeCurrentProgress(), 0);
        EXPECT_FALSE(scan->pickerImageResized());
        EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
        EXPECT_FALSE(scan->decodeIndicator()->isAnimating());
        EXPECT_TRUE(saved().empty());
        ASSERT_TRUE(driver.dismissAlert("OK"));
        settle();
    }
    // The next photo is read as ever.
    scan->setAlbumDecodeStepObserver(nullptr);
    addPhoto("code.png", *photoOf(Symbology::QRCode, "after a failed decode", 400, 400, 8));
    pick("code.png");
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].rawData, "after a failed decode");
}

// ---- after the ladder ----------------------------------------------------------------------------

// A photo under a glare that washes out part of the print: every size and picture of the ladder
// and the photo's own size miss it; the first other way (the light evened out across the print)
// reads it. Photos without a code still end in "Decoding Failed" after every way (above and the
// bench over 40 such photos).
TEST_F(AlbumTest, APhotoUnderAGlareIsReadAfterTheLadderByEvenedLight) {
    showScanTab();
    const auto photo = test::variedPhotos(140, 23)[58];
    ASSERT_EQ(photo.category, "glare");
    addPhoto("glare.png", *test::syntheticPhoto(photo.style));
    pick("glare.png");
    const auto& trace = scan->albumDecodeTrace();
    ASSERT_EQ(trace.size(), 32u + 2u + 1u);
    EXPECT_EQ(trace.back().pass, ScanViewController::kPassExtra);
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].rawData, photo.style.text);
    EXPECT_FALSE(alert());
}

TEST_F(AlbumTest, PrintWithoutACodeIsNotReadAnyWay) {
    showScanTab();
    const auto photo = test::codeFreePhotos(2, 5)[1];  // blocks of print that are no symbol
    ASSERT_GT(photo.style.scribble, 0);
    addPhoto("print.png", *test::syntheticPhoto(photo.style));
    pick("print.png");
    EXPECT_EQ(scan->albumDecodeTrace().size(),
              32u + 2u + static_cast<std::size_t>(ScanViewController::albumExtraPassCount()));
    EXPECT_TRUE(saved().empty());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Decoding Failed");
}

// ---- sizes -------------------------------------------------------------------------------------

TEST_F(AlbumTest, ALargePhotoIsDecodedAtTheLadderSizesNeverAtFullSize) {
    showScanTab();
    // Found: a 2000 × 1500 photo is decoded at 800 × 600, which the decoder reduces to 480 × 360.
    addPhoto("large.png", *photoOf(Symbology::QRCode, "large photo", 2000, 1500, 30));
    pick("large.png");
    ASSERT_EQ(scan->albumDecodeTrace().size(), 1u);
    EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 800, 600}));
    EXPECT_EQ(Decoder::subsetSizeFor(800, 600).height, 360u);
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].rawData, "large photo");

    // Not found: every smaller size follows, the shorter side at each size of the ladder and the
    // longer side in proportion, rounded up.
    scan->navigationController()->popToRootViewControllerAnimated(false);
    addPhoto("large-blank.png", *page(2000, 1500, 200));
    pick("large-blank.png");
    std::vector<std::pair<int, int>> sizes;
    for (const auto& step : scan->albumDecodeTrace())
        if (step.pass == 0) sizes.push_back({step.width, step.height});
    const std::vector<std::pair<int, int>> expected = {{800, 600}, {667, 500}, {534, 400}, {400, 300},
                                                       {334, 250}, {267, 200}, {200, 150}, {134, 100}};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(alert()->title(), "Decoding Failed");
}

// A photo of a code as a camera takes it: the symbol drawn `side` pixels wide with smooth edges
// (scaled with interpolation from its modules) on a grey page, with a little grain.
std::shared_ptr<Image> cameraPhotoOf(const std::string& text, int width, int height, double side) {
    const auto symbol = encodeSymbol(Symbology::QRCode, text);
    auto modules = test::page(symbol.width(), symbol.height(), 235, PixelFormat::BGRA32);
    test::paint(*modules, symbol, 0, 0, 1, 40, 235);
    auto ctx = platform::BitmapContext::create(width, height, 1.0);
    if (!ctx) return nullptr;
    ctx->setFillColor(235 / 255.0, 235 / 255.0, 235 / 255.0, 1);
    ctx->fillRect(0, 0, width, height);
    ctx->setInterpolationQuality(platform::InterpolationQuality::High);
    ctx->drawImage(*modules, (width - side) / 2, (height - side) / 2, side, side);
    auto photo = ctx->takeImage();
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto p = photo->pixel(x, y);
            const int v = std::clamp(int(p.r) + int(random() % 21) - 10, 0, 255);
            photo->setPixel(x, y, Pixel{uint8_t(v), uint8_t(v), uint8_t(v), 255});
        }
    return photo;
}

// A code that is small in a large photo is lost in the ladder's reduced copies; the last pass
// at the photo's own size reads it. A photo the ladder reads still takes only the ladder's passes.
TEST_F(AlbumTest, ASmallCodeInALargePhotoIsReadAtThePhotosOwnSizeAfterTheLadder) {
    struct Case {
        const char* name;
        std::string text;
        int width, height;
        double side;
    };
    const Case cases[] = {
        // 29 modules (a QR version 3 code) drawn 130 pixels wide in 1600 × 1200.
        {"address", "http://example.com/a/long/enough/address/x", 1600, 1200, 130},
        // A 57-module card drawn 480 pixels wide in a 4000 × 3000 photo.
        {"card",
         "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nORG:Harbour Lights Studio\nTEL;TYPE=CELL:+1 555 0142\n"
         "EMAIL:ana@example.org\nURL:http://example.org/ana\nADR:;;12 Pier Road;Portsmouth;NH;03801;USA\n"
         "NOTE:Lighting design for theatres and harbour festivals since 2009\nEND:VCARD",
         4000, 3000, 480},
    };
    showScanTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int modules = encodeSymbol(Symbology::QRCode, c.text).width();
        if (std::string(c.name) == "address") {
            EXPECT_EQ(modules, 29);
        }
        if (std::string(c.name) == "card") {
            EXPECT_EQ(modules, 57);
        }
        addPhoto(std::string(c.name) + ".png", *cameraPhotoOf(c.text, c.width, c.height, c.side));
        pick(std::string(c.name) + ".png");
        const auto& trace = scan->albumDecodeTrace();
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back().sizeIndex, ScanViewController::kPickerDecodeSizeCount) << "read by the ladder";
        EXPECT_EQ(trace.back().width, c.width);
        const auto stored = saved();
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.back().rawData.substr(0, 11), c.text.substr(0, 11));
        EXPECT_FALSE(alert());
        scan->navigationController()->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(AlbumTest, ASmallPhotoIsEnlargedToTheFirstSize) {
    showScanTab();
    addPhoto("small.png", *photoOf(Symbology::QRCode, "small", 200, 150, 4));
    pick("small.png");
    ASSERT_FALSE(scan->albumDecodeTrace().empty());
    EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 800, 600}));
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].rawData, "small");
}

// ---- move and scale, cancel, unreadable photos -------------------------------------------------

TEST_F(AlbumTest, MoveAndScaleDecodesTheEditedPhoto) {
    // The symbol sits in the right third of a wide photo; the picker's default edit is the centred
    // square, which leaves it out.
    auto photo = page(900, 300);
    paint(*photo, encodeSymbol(Symbology::QRCode, "right third"), 640, 20, 10);
    showScanTab();
    addPhoto("wide.png", *photo);

    pick("wide.png");  // switch off: the whole photo
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].rawData, "right third");
    scan->navigationController()->popToRootViewControllerAnimated(false);
    settle();

    ASSERT_TRUE(driver.setSwitch("Move and Scale", true));
    EXPECT_TRUE(scan->moveAndScale());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kPhotoAlbumsScanMoveAndScaleKey));
    pick("wide.png");  // the edited (centred) square only
    EXPECT_EQ(saved().size(), 1u);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Decoding Failed");
    EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 600, 600}));
}

TEST_F(AlbumTest, TheMoveAndScaleSettingIsReadAtLoad) {
    platform::UserDefaults::standard().setBool(kPhotoAlbumsScanMoveAndScaleKey, true);
    showScanTab();
    EXPECT_TRUE(scan->moveAndScale());
    EXPECT_TRUE(scan->moveAndScaleSwitch()->isOn());
}

TEST_F(AlbumTest, CancellingThePickerStartsNothing) {
    showScanTab();
    addPhoto("any.png", *photoOf(Symbology::QRCode, "any", 300, 300, 6));
    ASSERT_TRUE(driver.tap("Scan from Photo Albums"));
    settle();
    EXPECT_TRUE(scan->displayingModalView());
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_FALSE(scan->displayingModalView());
    EXPECT_TRUE(scan->albumDecodeTrace().empty());
    EXPECT_FALSE(alert());
    EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
}

TEST_F(AlbumTest, APhotoThatCannotBeReadGivesAClearAlertAndStoresNothing) {
    showScanTab();
    std::ofstream(data.path() / "album" / "broken.png") << "\x89PNG\r\n\x1a\n truncated";
    pick("broken.png");
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Cannot Read Photo");
    EXPECT_TRUE(saved().empty());
    EXPECT_TRUE(scan->albumDecodeTrace().empty());
    EXPECT_FALSE(scan->albumDecodeInProgress());
    EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
    EXPECT_FALSE(scan->modalViewController());
}

// A square moved off the photo leaves nothing to decode: the same alert, no decode started.
TEST_F(AlbumTest, ASquareChosenOutsideThePhotoGivesTheSameAlert) {
    platform::UserDefaults::standard().setBool(kPhotoAlbumsScanMoveAndScaleKey, true);
    showScanTab();
    addPhoto("small.png", *photoOf(Symbology::QRCode, "small", 200, 200, 4));
    ASSERT_TRUE(driver.tap("Scan from Photo Albums"));
    settle();
    ASSERT_TRUE(driver.selectRow("small.png"));
    auto picker = std::dynamic_pointer_cast<platform::ui::ImagePickerController>(scan->modalViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->userMoveAndScale({400, 400, 100, 100}));
    ASSERT_TRUE(driver.tap("Choose"));
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Cannot Read Photo");
    EXPECT_TRUE(saved().empty());
    EXPECT_TRUE(scan->albumDecodeTrace().empty());
    EXPECT_FALSE(scan->modalViewController());
}

TEST_F(AlbumTest, APickedPhotoAnswersAPendingScanRequestInsteadOfBeingStored) {
    platform::Application::shared().registerScheme("caller");
    showScanTab();
    navigator->request.returnUrlString = "caller://result?text={CODE}";
    addPhoto("request.png", *photoOf(Symbology::QRCode, "a b&c", 400, 400, 8));
    pick("request.png");
    EXPECT_TRUE(saved().empty());
    EXPECT_EQ(topScreen(), scan);
    EXPECT_FALSE(navigator->request.returnUrlString);
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0], "caller://result?text=a%20b%26c");
}

}  // namespace
