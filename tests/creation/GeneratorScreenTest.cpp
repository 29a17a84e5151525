// The phone generator: drawing and redrawing, encryption, every export through the export sheet,
// the upload's archive through a recording upload service, and the code in the screen's text.
#include <gtest/gtest.h>

#include "core/CloudUpload.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorExports.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "parsing/TesmoraCrypt.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ColorArchive.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Containers.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Print.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tests/creation/GeneratorTestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;

// A cloud storage that records what the generator asks of it.
class RecordingUploadService : public CloudUpload {
public:
    // Settings of the fake service that a test changes between steps: whether it is linked, how
    // many upload slots are left, and whether starting an upload fails.
    bool linked = true;
    int freeSlots = 4;
    bool failStart = false;
    // The uploads registered when a link was asked for (run one to answer that link).
    std::vector<std::function<void()>> linkRequests;
    // Every slot handed back, in order, so a test can check that a failed start returns its slot.
    std::vector<int> released;
    struct Upload {
        int slot;
        std::string fileName;
        fs::path path;
        std::vector<ZipEntry> entries;
    };
    // Every upload that was started, including one whose start then failed; entries holds the
    // archive's contents as read at that moment.
    std::vector<Upload> uploads;
    // What keeps each running upload's file.
    std::vector<std::shared_ptr<void>> running;

    // Keeps the generator's retry callback. linkAccount files a copy of it, so a test can later
    // run it to answer the link request.
    void setUploader(std::function<void()> uploadAgain) override { uploader_ = std::move(uploadAgain); }
    bool isLinked() const override { return linked; }
    void linkAccount() override { linkRequests.push_back(uploader_); }
    std::optional<int> reserveSlot() override {
        if (freeSlots == 0) return std::nullopt;
        // Slots are numbered from 1: with 4 free the first call returns 5 - 4 = 1 and leaves 3,
        // the next returns 2. With 0 free no slot is given.
        return 5 - freeSlots--;
    }
    void releaseSlot(int slot) override {
        released.push_back(slot);
        ++freeSlots;
    }
    platform::Expected<void> startUpload(int slot, UploadFile file) override {
        auto entries = readZip(file.path);
        // An archive that cannot be read is recorded with no entries, so a test's entry count
        // fails on it and nothing throws here.
        uploads.push_back({slot, file.fileName, file.path, entries.value_or(std::vector<ZipEntry>{})});
        // The failure returns before the file's owner is kept, so nothing here holds the archive
        // once the generator lets go; the failure test expects its folder to be gone.
        if (failStart) return platform::unexpected(platform::Error::Kind::Network, "no connection");
        // Holding the owner keeps the archive on disk; clearing running stands for the upload
        // ending.
        running.push_back(std::move(file.owner));
        return {};
    }

private:
    std::function<void()> uploader_;
};

class GeneratorScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto& defaults = platform::UserDefaults::standard();
        // Error correction level 1 and margin 4 are stored before every test, so each drawing
        // starts from the same settings whatever an earlier test left.
        defaults.setInteger(kQRCodeErrorCorrectionLevelKey, 1);
        defaults.setInteger(kQRCodeMarginKey, 4);
        // Mail and printing are made available so the export sheet offers its full list; one test
        // turns printing off on its own.
        ui::MailComposeViewController::setCanSendMail(true);
        ui::PrintInteractionController::setPrintingAvailable(true);
        // Empties the pasteboard so the copy test reads only the image it put there.
        platform::Pasteboard::general().clear();
        host = std::make_shared<ui::ViewController>();
        show(host);
    }
    void TearDown() override {
        // Printing availability and the chosen paper live in shared state beyond this fixture, so
        // both are set back for the tests that follow.
        ui::PrintInteractionController::setPrintingAvailable(true);
        ui::PrintInteractionController::shared().setPaper(ui::PaperSize::Letter);
        ScreenTest::TearDown();
    }

    std::shared_ptr<CodeGeneratorViewController_iPhone> open(const std::string& code) {
        // The screen is presented modally from the host and the screen is settled before it is
        // returned; a failed presentation is reported but the screen is still returned.
        auto g = std::make_shared<CodeGeneratorViewController_iPhone>(navigator);
        g->setCode(code);
        EXPECT_TRUE(host->presentModalViewController(g, true));
        settle();
        return g;
    }
    static std::optional<std::string> shownText(const CodeGeneratorViewController& g) {
        // nullopt when nothing is drawn, so a test can tell "no code" from a code that reads as an
        // empty string.
        return g.codeImage() ? readSymbol(*g.codeImage()) : std::nullopt;
    }
    std::string alertMessage() const {
        auto alert = window->visibleAlert();
        // Title and message joined with " / ", or an empty string when no alert is showing, so one
        // comparison checks both.
        return alert ? alert->title() + " / " + alert->message() : "";
    }
    // The export sheet's entry, chosen as the user does.
    void choose(const std::string& entry) {
        // On failure the rendered screen is printed, which shows what the driver could see instead
        // of the missing button or entry.
        ASSERT_TRUE(driver.tap("Action")) << driver.render();
        settle();
        ASSERT_TRUE(driver.dismissSheet(entry)) << driver.render();
        settle();
    }
    void encrypt(CodeGeneratorViewController& g, const std::string& password) {
        ASSERT_TRUE(driver.tap("Encrypt"));
        ASSERT_TRUE(g.encryptionKeyTextField());
        // The text goes into the prompt's field before OK is pressed; the field exists only while
        // the prompt is open.
        g.encryptionKeyTextField()->setText(password);
        ASSERT_TRUE(driver.dismissAlert("OK"));
        settle();
    }

    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    std::shared_ptr<ui::ViewController> host;
};

TEST_F(GeneratorScreenTest, ShowsTheCodeWithItsTitleEncodingAndCloseButton) {
    auto g = open("http://example.com/generated");
    EXPECT_EQ(host->modalViewController(), g);
    EXPECT_EQ(shownText(*g), "http://example.com/generated");
    const std::string screen = driver.render();
    EXPECT_NE(screen.find("┌ QR Code"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Close]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("UTF-8"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Encrypt]"), std::string::npos) << screen;
    // The code button: the drawn image, centred at (160, 186) of the code's screen.
    ASSERT_TRUE(g->codeButton());
    EXPECT_EQ(g->codeButton()->frame(), platform::Rect(0, 26, 320, 320));
    EXPECT_EQ(g->codeButton()->superview(), g->codeScreen()->view());
    EXPECT_EQ(g->codeScreen()->view()->backgroundColor(), platform::Color::white());

    ASSERT_TRUE(driver.tap("Close"));
    settle();
    EXPECT_FALSE(host->modalViewController());
}

TEST_F(GeneratorScreenTest, TheTerminalDrawingOfTheScreenIsReadBackByTheDecoder) {
    auto g = open("http://example.com/from-the-terminal");
    const std::string screen = driver.render();
    // The lines after the code button's name, without the indentation they share with it.
    std::istringstream in(screen);
    // The code's rows follow the line that holds the button's "[QR Code]" label. They are cut by
    // that label's indentation, and collection stops at the first line with no block character.
    std::vector<std::string> lines;
    std::string indent;
    bool inCode = false;
    for (std::string line; std::getline(in, line);) {
        if (!inCode) {
            const size_t at = line.find("[QR Code]");
            if (at != std::string::npos) {
                inCode = true;
                // The indent is everything before the label, and it is dropped from each code row.
                indent = line.substr(0, at);
            }
            continue;
        }
        if (line.find("█") == std::string::npos) break;
        lines.push_back(line.substr(indent.size()));
    }
    // Fewer than eleven rows would mean the drawing was not found at all; the render is printed to
    // show why.
    ASSERT_GT(lines.size(), 10u) << screen;
    // The half-block rows are made back into a picture and decoded, so the terminal drawing has to
    // carry the whole code.
    EXPECT_EQ(readSymbol(*halfBlockPicture(lines)), "http://example.com/from-the-terminal") << screen;
}

TEST_F(GeneratorScreenTest, DoneOnTheSettingsAndColourScreensRedrawsAndClosesThem) {
    auto g = open("redrawn");
    const int sideBefore = g->codeImage()->width();
    ASSERT_TRUE(driver.tap("Settings"));
    settle();
    ASSERT_EQ(navigator->settingsScreens.size(), 1u);
    EXPECT_TRUE(navigator->settingsScreens[0].showDoneButton);
    auto shown = std::dynamic_pointer_cast<ui::NavigationController>(g->modalViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->topViewController(), navigator->settingsScreens[0].screen);
    EXPECT_EQ(navigator->settingsScreens[0].screen->title(), "QR Code Settings");
    // Margin 0 is stored while the settings screen is open; didEnd then redraws without a quiet
    // zone, hence the smaller image.
    platform::UserDefaults::standard().setInteger(kQRCodeMarginKey, 0);
    navigator->settingsScreens[0].didEnd();
    settle();
    EXPECT_FALSE(g->modalViewController());
    EXPECT_LT(g->codeImage()->width(), sideBefore);
    EXPECT_EQ(shownText(*g), "redrawn");

    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    ASSERT_EQ(navigator->colorScreens.size(), 1u);
    // The colour screen opens with the current foreground, black unless the defaults say
    // otherwise.
    EXPECT_EQ(navigator->colorScreens[0].request.foreground, platform::Color::black());
    EXPECT_FALSE(navigator->colorScreens[0].request.isIPad);
    EXPECT_EQ(g->modalViewController(), navigator->colorScreens[0].screen);
    // Dark red's 0.5 × 255 = 127.5 gives 0x80, so the foreground fill reads #800000, and yellow
    // becomes #FFFF00 for the background path.
    const platform::Color yellow(1, 1, 0, 1), darkRed(0.5, 0, 0, 1);
    navigator->colorScreens[0].request.done(darkRed, yellow);
    settle();
    EXPECT_FALSE(g->modalViewController());
    EXPECT_EQ(g->backgroundColor(), yellow);
    EXPECT_NE(g->codeVector().find("<path fill=\"#FFFF00\""), std::string::npos);
    EXPECT_EQ(g->codeScreen()->view()->backgroundColor(), yellow);
    EXPECT_NE(g->codeVector().find("fill=\"#800000\""), std::string::npos);
    EXPECT_EQ(shownText(*g), "redrawn");

    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    // Cancelling closes the colour screen and leaves the colours from the previous answer in
    // place.
    navigator->colorScreens[1].request.cancelled();
    settle();
    EXPECT_FALSE(g->modalViewController());
    EXPECT_EQ(g->backgroundColor(), yellow);
}

TEST_F(GeneratorScreenTest, TheColoursComeFromTheDefaults) {
    // The colour is stored before the screen opens, so the first drawing already uses it.
    platform::setColorForKey(platform::UserDefaults::standard(), kForegroundColorKey, platform::Color(0, 0, 0.5, 1));
    auto g = open("stored colours");
    EXPECT_EQ(g->foregroundColor(), platform::Color(0, 0, 0.5, 1));
    EXPECT_NE(g->codeVector().find("fill=\"#000080\""), std::string::npos);
}

TEST_F(GeneratorScreenTest, EncryptionDrawsTheEncryptedTextAndOffDrawsThePlainOne) {
    auto g = open("meet at noon");
    ASSERT_TRUE(driver.tap("Encrypt"));
    EXPECT_EQ(window->visibleAlert()->title(), "Password for Encryption");
    EXPECT_TRUE(g->isEncryptEnabled());
    // Encryption is on as soon as the prompt opens, but nothing is redrawn until OK is pressed.
    EXPECT_EQ(shownText(*g), "meet at noon");  // still plain while the prompt is open
    g->encryptionKeyTextField()->setText("pass word");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    const auto expected = TesmoraCrypt::encryptedCodeText("meet at noon", "pass word");
    ASSERT_TRUE(expected);
    EXPECT_EQ(g->encryptedCode(), expected);
    EXPECT_EQ(shownText(*g), *expected);
    // The first four characters of the encrypted text are dropped and the rest is decrypted as
    // Base64 with the same password, which must give the plain text back.
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(expected->substr(4), "pass word"), "meet at noon");
    EXPECT_FALSE(g->encryptionKeyTextField());
    EXPECT_EQ(g->encryptButton()->accessibilityLabel(), "Encrypted");
    // code() keeps the plain text; only the drawing and encryptedCode() carry the encrypted form.
    EXPECT_EQ(g->code(), "meet at noon");

    // A redraw keeps the encrypted text.
    ASSERT_TRUE(driver.tap("Settings"));
    navigator->settingsScreens.back().didEnd();
    settle();
    EXPECT_EQ(shownText(*g), *expected);

    // While encryption is on the button's label is "Encrypted"; tapping it turns encryption off
    // and redraws the plain text.
    ASSERT_TRUE(driver.tap("Encrypted"));
    settle();
    EXPECT_FALSE(g->isEncryptEnabled());
    EXPECT_FALSE(g->encryptedCode());
    EXPECT_EQ(shownText(*g), "meet at noon");
    EXPECT_EQ(g->encryptButton()->accessibilityLabel(), "Encrypt");

    // Cancel: back to plain, nothing redrawn; an empty password is a password.
    ASSERT_TRUE(driver.tap("Encrypt"));
    ASSERT_TRUE(driver.dismissAlert("Cancel"));
    EXPECT_FALSE(g->isEncryptEnabled());
    EXPECT_FALSE(g->encryptionKeyTextField());
    // An empty password still encrypts; the drawing must match encryptedCodeText with "".
    encrypt(*g, "");
    EXPECT_EQ(shownText(*g), TesmoraCrypt::encryptedCodeText("meet at noon", ""));
}

TEST_F(GeneratorScreenTest, AFailedEncryptionIsNeverDrawn) {
    auto g = open("plain stays");
    // An encryptor that always gives no result makes every encryption fail for this screen.
    g->setEncryptor([](std::string_view, std::string_view) { return std::optional<std::string>(); });
    encrypt(*g, "pw");
    EXPECT_EQ(alertMessage(), "Error / The code could not be encrypted. Please try again.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // After the failure, encryption is off and the plain drawing stays as it was.
    EXPECT_FALSE(g->isEncryptEnabled());
    EXPECT_FALSE(g->encryptedCode());
    EXPECT_EQ(shownText(*g), "plain stays");
    EXPECT_EQ(g->encryptButton()->accessibilityLabel(), "Encrypt");
}

TEST_F(GeneratorScreenTest, AnEncryptedTextTooLongToDrawShowsNoCodeAndOffersNoExports) {
    platform::UserDefaults::standard().setInteger(kQRCodeErrorCorrectionLevelKey, 3);
    // Encryption lengthens the text, so at level 3 the encrypted form no longer fits while the
    // plain one does.
    auto g = open(std::string(1200, 'x'));  // fits as it is, not as Base64 of its encryption
    ASSERT_TRUE(g->codeImage());
    encrypt(*g, "pw");
    EXPECT_EQ(window->visibleAlert()->title(), "Error");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // Encryption stays on although nothing could be drawn; only turning it off brings the code
    // back.
    EXPECT_TRUE(g->isEncryptEnabled());
    EXPECT_FALSE(g->codeImage());
    EXPECT_FALSE(g->codeButton()->superview());
    // With no drawing the action method opens no sheet, so no export can run without a picture.
    g->actionTapped();
    EXPECT_FALSE(window->visibleActionSheet());
    ASSERT_TRUE(driver.tap("Encrypted"));
    EXPECT_TRUE(g->codeImage());
}

TEST_F(GeneratorScreenTest, SaveWritesTheExportSizedPictureIntoThePhotoAlbum) {
    // The export size governs the saved picture's pixel width, independent of the size shown on
    // screen.
    platform::UserDefaults::standard().setDouble(kQRCodeExportSizeKey, 1000);
    auto g = open("to the album");
    choose("Save to Camera Roll");
    auto photos = ui::ImagePickerController::libraryPhotos().valueOr(std::vector<std::filesystem::path>{});
    ASSERT_EQ(photos.size(), 1u);
    auto saved = platform::loadImage(photos[0].string());
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)->width(), 1000);
    EXPECT_EQ(readSymbol(*(*saved)), "to the album");
    // lastExport names the written file, and the screen shows that file's name.
    EXPECT_NE(g->lastExport().find(photos[0].string()), std::string::npos);
    EXPECT_TRUE(driver.isShowing(photos[0].filename().string()));
}

// Every version at every export size the settings offer, saved to the album as the user saves it:
// a whole number of pixels a module, at least three, the code in the middle with the rest as quiet
// zone, and the Scan tab reads it back from the album.
TEST_F(GeneratorScreenTest, EveryVersionAtEveryExportSizeIsSavedInWholeModulesAndReadBack) {
    // The most bytes each version holds at level M (the settings' default), so that each text is
    // drawn at its version.
    static constexpr int kBytesAtLevelM[40] = {14,   26,   42,   62,   84,   106,  122,  152,  180,  213,
                                               251,  287,  331,  362,  412,  450,  504,  560,  624,  666,
                                               711,  779,  857,  911,  997,  1059, 1125, 1190, 1264, 1370,
                                               1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331};
    // The export sizes of the settings' list (0: as drawn).
    static constexpr int kOfferedSizes[] = {0, 256, 512, 1024, 2048};
    const int margin = 4;
    platform::UserDefaults::standard().setInteger(kQRCodeMarginKey, margin);
    const fs::path saved = data.path() / "saved";
    fs::create_directories(saved);
    struct Picture {
        std::string text;
        int version, size;
        fs::path file;
    };
    std::vector<Picture> pictures;
    for (int version = 1; version <= 40; ++version) {
        std::string text;
        // Lowercase letters stepping by 7 through the alphabet: i = 0, 1, 2 give 'a', 'h', 'o'.
        // Because 7 and 26 share no factor, all 26 letters appear before the pattern repeats.
        for (int i = 0; i < kBytesAtLevelM[version - 1]; ++i) text += static_cast<char>('a' + (i * 7) % 26);
        auto g = open(text);
        // The QR side in modules grows by 4 a version: 21 for version 1, 177 for version 40.
        const int symbol = 17 + 4 * version;
        for (const int size : kOfferedSizes) {
            SCOPED_TRACE("version " + std::to_string(version) + " at " + std::to_string(size));
            platform::UserDefaults::standard().setDouble(kQRCodeExportSizeKey, size);
            choose("Save to Camera Roll");
            auto listed = ui::ImagePickerController::libraryPhotos();
            ASSERT_TRUE(listed);
            const auto& photos = *listed;
            ASSERT_EQ(photos.size(), 1u);
            auto picture = platform::loadImage(photos[0].string());
            ASSERT_TRUE(picture);
            // Symbol plus the quiet zone on both sides: version 1 with margin 4 is 21 + 8 = 29
            // modules.
            const int total = symbol + 2 * margin;
            // At least three pixels a module: a size that cannot give them is raised to 3 × modules.
            const int side = size == 0 ? g->codeImage()->width() : std::max(size, 3 * total);
            EXPECT_EQ((*picture)->width(), side);
            EXPECT_EQ((*picture)->height(), side);
            const MeasuredCode m = measureCode(**picture, symbol);
            const int module = size == 0
                                   ? qrModuleSize(symbol, margin, false) * static_cast<int>(g->codeImage()->scale())
                                   : side / total;
            EXPECT_EQ(m.module, module);
            EXPECT_GE(m.module, 3);
            EXPECT_TRUE(m.evenTiming);
            // The leftover pixels are split so the two sides differ by at most one.
            EXPECT_LE(std::abs(m.left - m.right), 1);
            EXPECT_LE(std::abs(m.top - m.bottom), 1);
            // The quiet zone must be at least the margin's count of whole modules on each side.
            EXPECT_GE(std::min(m.left, m.top), margin * module);
            const fs::path kept = saved / ("v" + std::to_string(version) + "-" + std::to_string(size) + ".png");
            // Moving the picture out of the photo library keeps the next save the only photo
            // there, which the size check above relies on.
            fs::rename(photos[0], kept);
            pictures.push_back({text, version, size, kept});
        }
        // Each version gets its own screen; closing it before the next open keeps one generator
        // presented at a time.
        ASSERT_TRUE(driver.tap("Close"));
        settle();
    }

    // Read back one by one through the Scan tab's photo albums.
    auto scan = std::make_shared<ScanViewController_iPhone>(navigator);
    auto stack = showInNavigation(scan);
    for (const Picture& p : pictures) {
        SCOPED_TRACE("version " + std::to_string(p.version) + " at " + std::to_string(p.size));
        const fs::path inAlbum = ui::ImagePickerController::photoLibraryDir() / p.file.filename();
        // Only the picture being read is put in the album, and it is removed afterwards, so its
        // row is the one selected.
        fs::copy_file(p.file, inAlbum);
        const size_t before = navigator->results.size();
        ASSERT_TRUE(driver.tap("Scan from Photo Albums")) << driver.render();
        settle();
        ASSERT_TRUE(driver.selectRow(p.file.filename().string())) << driver.render();
        settle();
        settle();
        EXPECT_EQ(navigator->results.size(), before + 1);
        EXPECT_EQ(navigator->lastShownText(), p.text);
        // An alert left after the read is dismissed so it cannot block the next tap.
        if (window->visibleAlert()) {
            ASSERT_TRUE(driver.dismissAlert("OK"));
        }
        stack->popToRootViewControllerAnimated(false);
        settle();
        fs::remove(inAlbum);
    }
}

TEST_F(GeneratorScreenTest, ASaveThatFailsOpensThePhotoLibrary) {
    auto g = open("album unwritable");
    // A path where the album cannot be written makes the save fail. The default folder is restored
    // right after the choice, so later steps and tests save normally.
    ui::ImagePickerController::setPhotoLibraryDir("/proc/no-album");
    choose("Save to Camera Roll");
    ui::ImagePickerController::setPhotoLibraryDir({});
    // After the failed save the generator presents the photo picker, which Cancel closes.
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(g->modalViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(g->modalViewController());
}

TEST_F(GeneratorScreenTest, MailAttachesThePngThenTheSvgWithOneStampAndAnEscapedBody) {
    platform::UserDefaults::standard().setString(kProductPageURLKey, "http://product.example/");
    auto g = open("https://example.com/?a=<b>&c");
    encrypt(*g, "pw");
    choose("Send by Email");
    ASSERT_TRUE(driver.dismissSheet("Both"));
    settle();
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(g->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->isBodyHTML());
    // Encrypted: the sentence only, never the plain address the picture hides.
    EXPECT_EQ(composer->messageBody(), "Encrypted QR Code created using Tesmora Pro.<br />http://product.example/");
    EXPECT_TRUE(composer->toRecipients().empty());
    ASSERT_TRUE(driver.typeText("To", "friend@example.com"));
    ASSERT_TRUE(driver.tap("Send"));
    settle();
    EXPECT_FALSE(g->modalViewController());
    // One sent mail adds one to the stored count.
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kSentCodeCountKey), 1);

    const fs::path file = composer->lastWrittenFile();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(g->lastExport().find(file.string()), std::string::npos);
    // The written mail has three parts: the HTML body, then the PNG, then the SVG.
    auto parts = mailParts(readFileText(file));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].headers["Content-Type"], "text/html; charset=UTF-8");
    EXPECT_EQ(parts[0].text(), composer->messageBody());
    // Both names from one stamp, the PNG first.
    std::smatch name;
    const std::string png0 = parts[1].headers["Content-Disposition"];
    // The capture keeps the name up to and including the dot, so the SVG's name must be the same
    // stamp followed by "svg".
    ASSERT_TRUE(
        std::regex_match(png0, name, std::regex("attachment; filename=\"(tesmora-qrcode-[0-9]{8}-[0-9]{6}\\.)png\"")))
        << png0;
    EXPECT_EQ(parts[1].headers["Content-Type"], "image/png");
    EXPECT_EQ(parts[2].headers["Content-Type"], "image/svg+xml");
    EXPECT_EQ(parts[2].headers["Content-Disposition"], "attachment; filename=\"" + name[1].str() + "svg\"");
    auto png = platform::decodeImageData(parts[1].body);
    ASSERT_TRUE(png);
    // Both attachments carry the encrypted text, the PNG as decoded pixels and the SVG both as
    // text and once rasterised.
    EXPECT_EQ(readSymbol(*(*png)), g->encryptedCode());
    EXPECT_EQ(parts[2].text(), g->codeVector());
    EXPECT_EQ(readSymbol(*rasterizeSvg(parts[2].text())), g->encryptedCode());
}

TEST_F(GeneratorScreenTest, MailTypesAttachWhatTheyNameAndADraftCounts) {
    auto g = open("typed mail");
    struct Case {
        std::string button;
        std::vector<std::string> types;
    };
    for (const Case& c : {Case{"PNG Image", {"image/png"}}, Case{"Vector Image", {"image/svg+xml"}}}) {
        choose("Send by Email");
        ASSERT_TRUE(driver.dismissSheet(c.button));
        settle();
        auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(g->modalViewController());
        ASSERT_TRUE(composer);
        std::vector<std::string> types;
        for (auto& a : composer->attachments()) types.push_back(a.mimeType);
        EXPECT_EQ(types, c.types) << c.button;
        ASSERT_TRUE(driver.tap("Cancel"));
        // Saving a draft closes the composer and is counted like a sent mail, giving a count of
        // two after both rounds.
        ASSERT_TRUE(driver.dismissSheet("Save Draft"));
        settle();
        EXPECT_FALSE(g->modalViewController());
    }
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kSentCodeCountKey), 2);

    // "Cancel" on the type sheet: the next action opens the main sheet again.
    choose("Send by Email");
    // Cancel on the type sheet puts the sheet back at its start, so the next Action shows the main
    // entries again.
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    EXPECT_TRUE(g->actionSheetFirstSheet());
    ASSERT_TRUE(driver.tap("Action"));
    EXPECT_TRUE(driver.isShowing("Save to Camera Roll"));
    ASSERT_TRUE(driver.dismissSheet("Cancel"));

    // With mail unavailable, choosing a type shows a Warning instead of the composer.
    ui::MailComposeViewController::setCanSendMail(false);
    choose("Send by Email");
    ASSERT_TRUE(driver.dismissSheet("PNG Image"));
    EXPECT_EQ(window->visibleAlert()->title(), "Warning");
}

TEST_F(GeneratorScreenTest, CopyPutsTheOnScreenPictureOnThePasteboard) {
    platform::UserDefaults::standard().setDouble(kQRCodeExportSizeKey, 1000);
    auto g = open("copied");
    choose("Copy to Clipboard");
    auto data = platform::Pasteboard::general().imageData();
    ASSERT_TRUE(data);
    auto image = platform::decodeImageData(*data);
    ASSERT_TRUE(image);
    // The pasteboard gets the picture as drawn on screen; the export size of 1000 stored above is
    // not used.
    EXPECT_EQ((*image)->width(), g->codeImage()->width());
    EXPECT_EQ(readSymbol(*(*image)), "copied");
}

TEST_F(GeneratorScreenTest, PrintingPutsThePageOfEachPaperIntoAPdf) {
    auto g = open("printed on paper");
    struct Case {
        std::string button;
        double width, height;  // the page drawn
        ui::PaperSize paper;
    };
    for (const Case& c : {Case{"Letter", 612, 792, ui::PaperSize::Letter}, Case{"A4", 595.2, 841.8, ui::PaperSize::A4},
                          Case{"A5", 420.4, 595.2, ui::PaperSize::A5}}) {
        choose("Print");
        // Print first offers the paper choice on the same sheet; the flag says that choice is
        // showing.
        EXPECT_TRUE(g->actionSheetDisplayPaperSelection());
        ASSERT_TRUE(driver.dismissSheet(c.button));
        settle();
        auto& pc = ui::PrintInteractionController::shared();
        EXPECT_EQ(pc.paper(), c.paper);
        EXPECT_EQ(pc.printInfo().outputType, ui::PrintInfo::OutputType::General);
        // rfind from position 0 returns 0 only when the job name starts with the prefix.
        EXPECT_EQ(pc.printInfo().jobName.rfind("TesmoraPrint_", 0), 0u);
        auto page = platform::decodeImageData(pc.printingItem());
        ASSERT_TRUE(page);
        EXPECT_EQ(readSymbol(*(*page)), "printed on paper");
        ASSERT_TRUE(driver.tap("Print")) << driver.render();
        settle();
        ASSERT_TRUE(fs::exists(pc.lastOutputFile()));
        EXPECT_NE(g->lastExport().find(pc.lastOutputFile().string()), std::string::npos);

        // The PDF: the paper's size, and the page drawn over the whole paper, centred, with all
        // its pixels, so that the code lies in its middle at 87% of the paper's width.
        auto printed = printedPicture(pc.lastOutputFile());
        ASSERT_TRUE(printed) << c.button;
        const platform::Size paper = ui::paperPoints(c.paper);
        EXPECT_NEAR(printed->pageWidth, paper.width, 1e-3);
        EXPECT_NEAR(printed->pageHeight, paper.height, 1e-3);
        EXPECT_EQ(printed->pixelWidth, (*page)->width());
        EXPECT_EQ(printed->pixelHeight, (*page)->height());
        // One scale on both axes, so the page is not stretched on paper.
        const double scale = printed->width / printed->pixelWidth;
        EXPECT_NEAR(printed->height / printed->pixelHeight, scale, 1e-3);
        EXPECT_NEAR(printed->x + printed->width / 2, paper.width / 2, 0.01) << c.button;
        EXPECT_NEAR(printed->y + printed->height / 2, paper.height / 2, 0.01) << c.button;
        EXPECT_NEAR(printed->width, paper.width, 1.0) << c.button;
        // The expression comes down to 0.87 times the drawn width, so this holds when the page is
        // drawn across the whole paper's width.
        const double codeSide = 0.87 * c.width * (printed->width / c.width);
        EXPECT_NEAR(codeSide, 0.87 * paper.width, 1.0) << c.button;
    }
    // After printing, the paper-choice flag is off and the sheet is back at its start.
    EXPECT_FALSE(g->actionSheetDisplayPaperSelection());
    EXPECT_TRUE(g->actionSheetFirstSheet());
}

// The printed page as a printer would put it on paper (rasterised): the code's dark modules span
// 87% of the paper's width in its middle, and a large code still reads back.
TEST_F(GeneratorScreenTest, ThePrintedCodeIs87PercentOfThePaperAndALargeOneReadsBack) {
    auto& defaults = platform::UserDefaults::standard();
    // With no quiet zone the dark modules reach the code's edges, so their bounding box is the
    // code's own size.
    defaults.setInteger(kQRCodeMarginKey, 0);  // the dark modules then span the whole code
    // The export sheet's Print, the paper, and Print in the printer's options.
    auto print = [&](const std::string& paper) {
        choose("Print");
        EXPECT_TRUE(driver.dismissSheet(paper));
        settle();
        EXPECT_TRUE(driver.tap("Print")) << driver.render();
        settle();
        // The lambda goes through the sheet, the paper and the printer's own Print, then returns
        // the PDF that was written.
        return ui::PrintInteractionController::shared().lastOutputFile();
    };
    open("printed at 87 percent");
    struct Case {
        std::string paper;
        ui::PaperSize size;
    };
    for (const Case& c :
         {Case{"Letter", ui::PaperSize::Letter}, Case{"A4", ui::PaperSize::A4}, Case{"A5", ui::PaperSize::A5}}) {
        const fs::path pdf = print(c.paper);
        // 72 dots an inch: a pixel is a point.
        const fs::path png = rasterizePdf(pdf, 72);
        // An empty path means the PDF could not be rasterised; the message names the tool that is
        // needed.
        ASSERT_FALSE(png.empty()) << "pdftoppm (poppler-utils) cannot rasterise " << pdf;
        const std::string bytes = readFileText(png);
        auto page = platform::decodeImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_TRUE(page);
        const platform::Size paper = ui::paperPoints(c.size);
        // The box starts inverted, so the first dark pixel sets all four edges; a page with no
        // dark pixel leaves right - left + 1 negative and the checks fail.
        int left = (*page)->width(), right = -1, top = (*page)->height(), bottom = -1;
        for (int y = 0; y < (*page)->height(); ++y)
            for (int x = 0; x < (*page)->width(); ++x)
                if ((*page)->pixel(x, y).g < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // On Letter the dark span must be 0.87 × 612 ≈ 532 points, within 2.
        EXPECT_NEAR(right - left + 1, 0.87 * paper.width, 2.0) << c.paper;
        EXPECT_NEAR(bottom - top + 1, 0.87 * paper.width, 2.0) << c.paper;
        // The +1 makes this the midpoint of the pixels' outer edges, not of their left corners.
        EXPECT_NEAR((left + right + 1) / 2.0, paper.width / 2, 1.5) << c.paper;
        EXPECT_NEAR((top + bottom + 1) / 2.0, paper.height / 2, 1.5) << c.paper;
    }

    // Version 40 on A5, printed and scanned back at 300 dots an inch: every reader reads it.
    defaults.setInteger(kQRCodeMarginKey, 4);
    ASSERT_TRUE(driver.tap("Close"));
    settle();
    // 2300 bytes is at most the 2331 that version 40 holds in the table above, so the text draws
    // at version 40.
    const std::string text(2300, 'p');
    open(text);
    const fs::path pdf = print("A5");
    const fs::path png = rasterizePdf(pdf, 300);
    ASSERT_FALSE(png.empty());
    const std::string bytes = readFileText(png);
    auto scanned = platform::decodeImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(scanned);
    EXPECT_EQ(readSymbol(**scanned), text);
    // Besides the test's own decoder, two outside readers must also read the rasterised page.
    const OutsideReadings read = readWithOutsideReaders(png);
    EXPECT_EQ(read.zxing, text);
    EXPECT_EQ(read.zbar, text);
}

TEST_F(GeneratorScreenTest, WithoutPrintingTheSheetHasSevenButtonsAndTheLastCancels) {
    ui::PrintInteractionController::setPrintingAvailable(false);
    auto g = open("no printer");
    ASSERT_TRUE(driver.tap("Action"));
    auto sheet = window->visibleActionSheet();
    ASSERT_TRUE(sheet);
    // Without printing the sheet has seven entries, Cancel last at index 6.
    EXPECT_EQ(sheet->numberOfButtons(), 7);
    EXPECT_EQ(sheet->cancelButtonIndex(), 6);
    ASSERT_TRUE(sheet->userTapButton(6));
    settle();
    EXPECT_FALSE(window->visibleActionSheet());
    EXPECT_FALSE(g->modalViewController());
    EXPECT_TRUE(g->actionSheetFirstSheet());
}

TEST_F(GeneratorScreenTest, SocialNetworksAndAnUnsetCloudStorageAreNotSetUp) {
    auto g = open("shared");
    for (const std::string service : {"Facebook", "Twitter", "Dropbox"}) {
        // The cloud entry is labelled "Upload to Dropbox", the others "Share on …", but all three
        // alerts name the service the same way.
        choose(service == "Dropbox" ? "Upload to Dropbox" : "Share on " + service);
        EXPECT_EQ(alertMessage(), "Error / The " + service + " service is not set up.");
        ASSERT_TRUE(driver.dismissAlert("OK"));
    }
}

TEST_F(GeneratorScreenTest, TheUploadPacksThePngAndSvgAndRemovesTheArchiveAfterwards) {
    platform::UserDefaults::standard().setDouble(kQRCodeExportSizeKey, 300);
    auto service = std::make_shared<RecordingUploadService>();
    auto g = open("uploaded");
    g->setUploadService(service);

    // Not linked: the link first, no archive; the upload starts when the link comes back.
    service->linked = false;
    choose("Upload to Dropbox");
    ASSERT_EQ(service->linkRequests.size(), 1u);
    EXPECT_TRUE(service->uploads.empty());
    service->linked = true;
    // Running the stored callback stands for the link coming back; the upload then starts at once.
    service->linkRequests[0]();
    ASSERT_EQ(service->uploads.size(), 1u);
    const auto& upload = service->uploads[0];
    // Slot 1 is the first the fake hands out from its 4 free slots.
    EXPECT_EQ(upload.slot, 1);
    // "qrcode-<stamp>.zip", or "-2" ... after the stamp when another archive of this second has it.
    const std::string stamp = generatorExportStamp(platform::nowSeconds());
    EXPECT_TRUE(std::regex_match(upload.fileName, std::regex("qrcode-" + stamp + "(-[0-9]+)?\\.zip")))
        << upload.fileName;
    // Drops "zip" and keeps the dot, so each entry's name is the archive's name with "png" or
    // "svg".
    const std::string base = upload.fileName.substr(0, upload.fileName.size() - 3);
    // The archive lies in a folder of its own inside the temporary directory; that folder is
    // expected to go when the upload ends.
    EXPECT_EQ(upload.path.parent_path().parent_path(), platform::Paths::tempDir());
    ASSERT_EQ(upload.entries.size(), 2u);
    EXPECT_EQ(upload.entries[0].name, base + "png");
    EXPECT_EQ(upload.entries[1].name, base + "svg");
    // Only the PNG entry's compression is checked.
    EXPECT_TRUE(upload.entries[0].maximumCompression);
    auto png = platform::decodeImageData(upload.entries[0].data);
    ASSERT_TRUE(png);
    EXPECT_EQ((*png)->width(), 300);
    EXPECT_EQ(readSymbol(*(*png)), "uploaded");
    EXPECT_EQ(readSymbol(*rasterizeSvg(std::string(upload.entries[1].data.begin(), upload.entries[1].data.end()))),
              "uploaded");
    EXPECT_TRUE(fs::exists(upload.path));
    service->running.clear();  // the upload has ended
    EXPECT_FALSE(fs::exists(upload.path));
    // The archive's folder is removed along with the archive.
    EXPECT_FALSE(fs::exists(upload.path.parent_path()));

    // A second upload in the same second gets a name of its own.
    choose("Upload to Dropbox");
    ASSERT_EQ(service->uploads.size(), 2u);
    EXPECT_NE(service->uploads[1].fileName, service->uploads[0].fileName);
}

TEST_F(GeneratorScreenTest, UploadFailuresShowTheirAlertAndGiveTheSlotBack) {
    auto service = std::make_shared<RecordingUploadService>();
    auto g = open("not uploaded");
    g->setUploadService(service);
    // No free slot: the upload stops with its alert before any archive is started.
    service->freeSlots = 0;
    choose("Upload to Dropbox");
    EXPECT_EQ(alertMessage(),
              "Error / Upload to Dropbox failed this time. You have too many uploads still in "
              "progress. Please try again later.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_TRUE(service->uploads.empty());

    service->freeSlots = 4;
    // The start fails after a slot is reserved, so the upload is recorded and slot 1 must come
    // back.
    service->failStart = true;
    choose("Upload to Dropbox");
    ASSERT_EQ(service->uploads.size(), 1u);
    EXPECT_EQ(alertMessage(), "Error / Upload to Dropbox failed for file " + service->uploads[0].fileName +
                                  ". Please try again later.");
    EXPECT_EQ(service->released, std::vector<int>{1});
    // Reserving took it to 3 and releasing brought it back to 4, so no slot is lost on a failed
    // start.
    EXPECT_EQ(service->freeSlots, 4);
    EXPECT_FALSE(fs::exists(service->uploads[0].path.parent_path()));
}

}  // namespace
}  // namespace tesmora::test
