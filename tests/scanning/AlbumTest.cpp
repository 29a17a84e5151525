// Decoding photos picked from the albums on the phone's Scan tab: the ladder of sizes and
// derived pictures, the "Decoding Failed" outcome, move and scale, and unreadable photos.
#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "detail/CodeDetailViewController.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageFile.h"
#include "platform/media/Sound.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Window.h"
#include "scanning/Decoder.h"
#include "scanning/ScanApplication.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace tesmora;
using namespace platform::ui;
using platform::Image;
using platform::Pixel;
using platform::PixelFormat;

namespace {

// ---- photos made here -----------------------------------------------------------------------

ZXing::BitMatrix encode(ZXing::BarcodeFormat format, const std::string& text) {
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(0);
    return writer.encode(text, 0, 0);
}

std::shared_ptr<Image> page(int width, int height, uint8_t light = 255) {
    auto image = Image::create(width, height, PixelFormat::BGRA32);
    image->fill(Pixel{light, light, light, 255});
    return image;
}

void paint(Image& image, const ZXing::BitMatrix& symbol, int x0, int y0, int module, uint8_t dark = 0,
           uint8_t light = 255) {
    for (int y = 0; y < symbol.height() * module; ++y)
        for (int x = 0; x < symbol.width() * module; ++x) {
            const uint8_t v = symbol.get(x / module, y / module) ? dark : light;
            image.setPixel(x0 + x, y0 + y, Pixel{v, v, v, 255});
        }
}

// A photo with the symbol in its middle.
std::shared_ptr<Image> photoOf(ZXing::BarcodeFormat format, const std::string& text, int width, int height, int module,
                               uint8_t dark = 0, uint8_t light = 255) {
    auto symbol = encode(format, text);
    auto image = page(width, height, light);
    paint(*image, symbol, (width - symbol.width() * module) / 2, (height - symbol.height() * module) / 2, module, dark,
          light);
    return image;
}

// A photo of grey noise without any symbol.
std::shared_ptr<Image> noisePhoto(int width, int height) {
    auto image = page(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<uint8_t>(random() % 256);
            image->setPixel(x, y, Pixel{v, v, v, 255});
        }
    return image;
}

// ---- a Scan tab on a phone --------------------------------------------------------------------

// The application as the Scan screen sees it, recording what it stores.
struct RecordingApplication : StandaloneScanApplication {
    struct Saved {
        std::string rawData, codeType, summary;
        bool scanned;
    };
    std::vector<Saved> saved;
    std::shared_ptr<TabBarController> tabs;
    void saveCodeToHistory(const std::string& raw, const std::string& type, const std::string& summary,
                           bool scanned) override {
        saved.push_back({raw, type, summary, scanned});
    }
    std::shared_ptr<TabBarController> tabBarController() const override { return tabs; }
};

class AlbumTest : public ::testing::Test {
protected:
    test::TempDir data;
    std::shared_ptr<RecordingApplication> app = std::make_shared<RecordingApplication>();
    std::shared_ptr<ScanViewController_iPhone> scan;
    std::shared_ptr<Window> window;
    Driver driver;

    void SetUp() override {
        auto& loop = platform::RunLoop::main();
        loop.resetForTesting();
        loop.useVirtualClock(true);
        platform::Paths::setDataFolder(data.path());
        platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        Window::resetForTesting();
        Screen::main().configureFromDeviceProfile();
        platform::Application::resetForTesting();
        platform::Application::shared().setRecording(true);
        platform::media::SystemSounds::resetForTesting();
        fs::create_directories(data.path() / "album");
        ImagePickerController::setPhotoLibraryDir(data.path() / "album");
        ScanApplication::install(app);
    }
    void TearDown() override {
        scan.reset();
        window.reset();
        ScanApplication::install(nullptr);
        ImagePickerController::setPhotoLibraryDir({});
        test::resetPlatformForTesting();
    }

    // The Scan tab as the first of three tabs, on screen.
    void showScanTab() {
        scan = std::make_shared<ScanViewController_iPhone>();
        app->tabs = std::make_shared<TabBarController>();
        app->tabs->setViewControllers({NavigationController::withRoot(scan), std::make_shared<ViewController>(),
                                       std::make_shared<ViewController>()});
        window = Window::create();
        window->setRootViewController(app->tabs);
        window->makeKeyAndVisible();
        settle();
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
    std::shared_ptr<ViewController> topScreen() const { return scan->navigationController()->topViewController(); }
    std::shared_ptr<AlertView> alert() const { return window->visibleAlert(); }
};

// ---- found through the ladder ------------------------------------------------------------------

TEST_F(AlbumTest, EachSymbologyIsFoundAtTheFirstSizeAndShown) {
    struct Case {
        ZXing::BarcodeFormat format;
        const char* text;
    };
    const Case cases[] = {
        {ZXing::BarcodeFormat::QRCode, "QR photo text"},
        {ZXing::BarcodeFormat::DataMatrix, "DATA MATRIX PHOTO"},
        {ZXing::BarcodeFormat::Aztec, "Aztec photo text"},
    };
    showScanTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        app->saved.clear();
        const std::string name = std::string(ZXing::ToString(c.format)) + ".png";
        addPhoto(name, *photoOf(c.format, c.text, 800, 600, 10));
        pick(name);

        ASSERT_EQ(scan->albumDecodeTrace().size(), 1u);
        EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 800, 600}));
        ASSERT_EQ(app->saved.size(), 1u);
        EXPECT_EQ(app->saved[0].rawData, c.text);
        EXPECT_EQ(app->saved[0].codeType, "Text");
        EXPECT_TRUE(app->saved[0].scanned);
        auto detail = std::dynamic_pointer_cast<CodeDetailViewController>(topScreen());
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->codeValues().at(0), c.text);
        EXPECT_EQ(detail->title(), "Text");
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
    addPhoto("negative.png", *photoOf(ZXing::BarcodeFormat::QRCode, "negative", 640, 640, 12, 255, 0));
    pick("negative.png");
    ASSERT_EQ(scan->albumDecodeTrace().size(), 2u);
    EXPECT_EQ(scan->albumDecodeTrace()[1].pass, ScanViewController::kPassInverted);
    EXPECT_EQ(scan->albumDecodeTrace()[1].sizeIndex, 0);
    ASSERT_EQ(app->saved.size(), 1u);
    EXPECT_EQ(app->saved[0].rawData, "negative");
}

// ---- no code -----------------------------------------------------------------------------------

TEST_F(AlbumTest, APhotoWithoutACodeTriesEveryPassAtEverySizeThenSaysDecodingFailed) {
    struct Case {
        const char* model;
        std::size_t decodes;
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
        ASSERT_EQ(trace.size(), c.decodes);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            EXPECT_EQ(trace[i].sizeIndex, static_cast<int>(i) / c.passesPerSize);
            EXPECT_EQ(trace[i].pass, static_cast<int>(i) % c.passesPerSize);
        }
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Decoding Failed");
        EXPECT_EQ(alert()->message(), "The image could not be decoded. Please check that it is a valid QR Code image.");
        EXPECT_EQ(alert()->buttonTitleAtIndex(0), "OK");
        EXPECT_TRUE(app->saved.empty());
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

// ---- sizes -------------------------------------------------------------------------------------

TEST_F(AlbumTest, ALargePhotoIsDecodedAtTheLadderSizesNeverAtFullSize) {
    showScanTab();
    // Found: a 2000 × 1500 photo is decoded at 800 × 600, which the decoder reduces to 480 × 360.
    addPhoto("large.png", *photoOf(ZXing::BarcodeFormat::QRCode, "large photo", 2000, 1500, 30));
    pick("large.png");
    ASSERT_EQ(scan->albumDecodeTrace().size(), 1u);
    EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 800, 600}));
    EXPECT_EQ(Decoder::subsetSizeFor(800, 600).height, 360u);
    ASSERT_EQ(app->saved.size(), 1u);
    EXPECT_EQ(app->saved[0].rawData, "large photo");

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

TEST_F(AlbumTest, ASmallPhotoIsEnlargedToTheFirstSize) {
    showScanTab();
    addPhoto("small.png", *photoOf(ZXing::BarcodeFormat::QRCode, "small", 200, 150, 4));
    pick("small.png");
    ASSERT_FALSE(scan->albumDecodeTrace().empty());
    EXPECT_EQ(scan->albumDecodeTrace()[0], (ScanViewController::AlbumDecodeStep{0, 0, 800, 600}));
    ASSERT_EQ(app->saved.size(), 1u);
    EXPECT_EQ(app->saved[0].rawData, "small");
}

// ---- move and scale, cancel, unreadable photos -------------------------------------------------

TEST_F(AlbumTest, MoveAndScaleDecodesTheEditedPhoto) {
    // The symbol sits in the right third of a wide photo; the picker's default edit is the centred
    // square, which leaves it out.
    auto photo = page(900, 300);
    paint(*photo, encode(ZXing::BarcodeFormat::QRCode, "right third"), 640, 20, 10);
    showScanTab();
    addPhoto("wide.png", *photo);

    pick("wide.png");  // switch off: the whole photo
    ASSERT_EQ(app->saved.size(), 1u);
    EXPECT_EQ(app->saved[0].rawData, "right third");
    scan->navigationController()->popToRootViewControllerAnimated(false);
    settle();

    ASSERT_TRUE(driver.setSwitch("Move and Scale", true));
    EXPECT_TRUE(scan->moveAndScale());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kPhotoAlbumsScanMoveAndScaleKey));
    pick("wide.png");  // the edited (centred) square only
    EXPECT_EQ(app->saved.size(), 1u);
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
    addPhoto("any.png", *photoOf(ZXing::BarcodeFormat::QRCode, "any", 300, 300, 6));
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
    EXPECT_TRUE(app->saved.empty());
    EXPECT_TRUE(scan->albumDecodeTrace().empty());
    EXPECT_FALSE(scan->albumDecodeInProgress());
    EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
    EXPECT_FALSE(scan->modalViewController());
}

TEST_F(AlbumTest, APickedPhotoAnswersAPendingScanRequestInsteadOfBeingStored) {
    platform::Application::shared().registerScheme("caller");
    showScanTab();
    app->setReturnUrlString("caller://result?text={CODE}");
    addPhoto("request.png", *photoOf(ZXing::BarcodeFormat::QRCode, "a b&c", 400, 400, 8));
    pick("request.png");
    EXPECT_TRUE(app->saved.empty());
    EXPECT_EQ(topScreen(), scan);
    EXPECT_FALSE(app->returnUrlString());
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0], "caller://result?text=a%20b%26c");
}

}  // namespace
