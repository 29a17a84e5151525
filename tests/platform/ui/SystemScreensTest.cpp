/*
 * Tests the system screens for mail, text messages and photo picking, which write their results to
 * files under the app's folders. Each test presents a composer or picker modally from the "Detail"
 * controller made in SystemScreensTest::SetUp and drives it through the UiTest driver. It then
 * checks what the delegate recorded and what landed on disk. MailLog dismisses the modal on each
 * finish callback, so tests can see it gone. readFile, base64Decode and partBody take a written
 * .eml apart so bodies and attachments can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/MailCompose.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode. If the file cannot be opened, nothing is inserted and the
// result is an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Accumulates 6 bits per alphabet character and emits a byte whenever at least 8 are pending.
// Example: "Zg==" gives Z=25 and g=32, buf=25*64+32=1632, bits=12, so one byte 1632>>4=102 ('f')
// is emitted. The 4 leftover bits are discarded, and the '=' padding is skipped.
std::vector<uint8_t> base64Decode(const std::string& s) {
    static const std::string tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t buf = 0;
    int bits = 0;
    for (char c : s) {
        auto pos = tbl.find(c);
        // Skipping everything outside the alphabet lets the decoder read '=' padding and the CRLF
        // line wraps of a MIME body without special handling.
        if (pos == std::string::npos) continue;
        // Bits shifted out of the top of buf are harmless, because only the low bits under the
        // mask are ever read.
        buf = (buf << 6) | static_cast<uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((buf >> bits) & 0xFF));
        }
    }
    return out;
}

// The base64 block after the header lines of the MIME part that contains marker.
std::string partBody(const std::string& msg, const std::string& marker) {
    // An absent marker yields an empty string, which decodes to no bytes.
    auto p = msg.find(marker);
    if (p == std::string::npos) return "";
    // The body starts after the first blank line following the marker, that is, after the rest of
    // that part's headers.
    auto start = msg.find("\r\n\r\n", p) + 4;
    // The body ends at the CRLF before the next "--" boundary line, or at the end of the message
    // if none follows.
    auto end = msg.find("\r\n--", start);
    return msg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Keeps each mail and message result in arrival order. The text argument of the mail callback is
// ignored.
struct MailLog : MailComposeViewControllerDelegate, MessageComposeViewControllerDelegate {
    std::vector<MailComposeResult> results;
    std::vector<MessageComposeResult> messageResults;
    std::shared_ptr<ViewController> presenter;
    void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult r, const std::string&) override {
        results.push_back(r);
        if (presenter) presenter->dismissModalViewControllerAnimated(true);
    }
    void messageComposeViewControllerDidFinish(MessageComposeViewController&, MessageComposeResult r) override {
        messageResults.push_back(r);
        if (presenter) presenter->dismissModalViewControllerAnimated(true);
    }
};

class SystemScreensTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        presenter = std::make_shared<ViewController>();
        presenter->setTitle("Detail");
        window->setRootViewController(presenter);
        // Giving the log the presenter lets each finish callback dismiss the modal, which the
        // tests check through modalViewController.
        log->presenter = presenter;
    }
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<MailLog> log = std::make_shared<MailLog>();
};

// Two recipients, a Cc, an HTML body and two attachments go through the on-screen composer. After
// Send, the message must be in the outbox as .eml with the headers listed below, and each base64
// part must decode back to exactly what was attached.
TEST_F(SystemScreensTest, SentMailIsWrittenToTheOutboxWithItsAttachments) {
    auto mail = MailComposeViewController::create();
    mail->setMailComposeDelegate(log);
    mail->setToRecipients({"a@example.com", "b@example.com"});
    mail->setCcRecipients({"c@example.com"});
    mail->setSubject("QR Code");
    mail->setMessageBody("<b>Scan me</b>", true);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0, 1, 2, 255};
    mail->addAttachmentData(png, "image/png", "QR Code.png");
    mail->addAttachmentData({'a', ',', 'b'}, "text/csv", "history.csv");
    ASSERT_TRUE(presenter->presentModalViewController(mail, true));
    settle();
    std::string screen = driver.render();
    EXPECT_NE(screen.find("[Cancel]  QR Code  [Send]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("To: {a@example.com, b@example.com}"), std::string::npos);
    // The byte count in the attachment line is the size of the 8-element png vector.
    EXPECT_NE(screen.find("Attachment: QR Code.png (image/png, 8 bytes)"), std::string::npos);

    // Send reports Sent to the delegate, whose callback then dismisses the composer. That is why
    // modalViewController is checked as null.
    ASSERT_TRUE(driver.tap("Send"));
    settle();
    EXPECT_EQ(log->results, (std::vector<MailComposeResult>{MailComposeResult::Sent}));
    EXPECT_EQ(presenter->modalViewController(), nullptr);
    auto file = mail->lastWrittenFile();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(file.parent_path(), Paths::outboxDir());
    EXPECT_EQ(file.extension(), ".eml");
    std::string msg = readFile(file);
    EXPECT_NE(msg.find("From: user@localhost\r\n"), std::string::npos);
    EXPECT_NE(msg.find("To: a@example.com, b@example.com\r\n"), std::string::npos);
    EXPECT_NE(msg.find("Cc: c@example.com\r\n"), std::string::npos);
    EXPECT_NE(msg.find("Subject: QR Code\r\n"), std::string::npos);
    EXPECT_NE(msg.find("MIME-Version: 1.0\r\n"), std::string::npos);
    EXPECT_NE(msg.find("Content-Type: multipart/mixed; boundary=\""), std::string::npos);
    EXPECT_NE(msg.find("Content-Type: text/html; charset=UTF-8"), std::string::npos);
    EXPECT_NE(msg.find("Content-Disposition: attachment; filename=\"QR Code.png\""), std::string::npos);
    // Each part is found by a header unique to it, so the HTML body and each attachment are
    // decoded separately.
    auto body = base64Decode(partBody(msg, "Content-Type: text/html"));
    EXPECT_EQ(std::string(body.begin(), body.end()), "<b>Scan me</b>");
    EXPECT_EQ(base64Decode(partBody(msg, "filename=\"QR Code.png\"")), png);
    auto csv = base64Decode(partBody(msg, "filename=\"history.csv\""));
    EXPECT_EQ(std::string(csv.begin(), csv.end()), "a,b");
}

// Line breaks inside To and Subject must not start new header lines. The expected subject shows CR
// and LF each turned into one space, giving the two spaces before "X-Injected".
TEST_F(SystemScreensTest, HeaderFieldsCannotAddHeaders) {
    MailMessage m;
    m.from = "user@localhost";
    m.to = {"a@example.com\r\nBcc: victim@example.com"};
    m.subject = "Hi\r\nX-Injected: yes";
    m.body = "plain";
    std::string text = formatMailMessage(m, "1");
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(text.find("\r\nX-Injected"), std::string::npos);
    EXPECT_NE(text.find("Subject: Hi  X-Injected: yes\r\n"), std::string::npos);
    // Non-ASCII subjects are encoded words.
    m.subject = "Grüße";
    // The subject becomes a UTF-8 encoded word using the B (base64) form.
    EXPECT_NE(formatMailMessage(m, "1").find("Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"), std::string::npos);
}

// The short inputs check padding: one leftover byte gives two '=' and two leftover bytes give one.
TEST_F(SystemScreensTest, Base64MatchesTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (auto& [in, out] : cases)
        EXPECT_EQ(platform::base64Encode(std::vector<uint8_t>(in.begin(), in.end()), 76), out);
    std::vector<uint8_t> many(100, 'x');
    std::string wrapped = platform::base64Encode(many, 76);
    // 100 bytes encode to 136 characters, so with a line length of 76 the first CRLF comes right
    // after character 76.
    EXPECT_EQ(wrapped.find("\r\n"), 76u);
}

// Send stays refused until a recipient is typed. Cancel opens a sheet whose own Cancel closes it
// with no delegate result, and Save Draft reports Saved. The draft is written to a Drafts folder
// inside the outbox and keeps the typed To line.
TEST_F(SystemScreensTest, CancelOffersDeleteAndSaveDraft) {
    auto mail = MailComposeViewController::create();
    mail->setMailComposeDelegate(log);
    mail->setSubject("Draft");
    ASSERT_TRUE(presenter->presentModalViewController(mail, false));
    EXPECT_FALSE(driver.tap("Send"));  // no recipient: Send is disabled
    ASSERT_TRUE(driver.typeText("To", "x@example.com"));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_NE(driver.render().find("Sheet: [Delete Draft] [Save Draft] [Cancel]"), std::string::npos)
        << driver.render();
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    EXPECT_TRUE(log->results.empty());
    ASSERT_TRUE(driver.tap("Cancel"));
    ASSERT_TRUE(driver.dismissSheet("Save Draft"));
    EXPECT_EQ(log->results, (std::vector<MailComposeResult>{MailComposeResult::Saved}));
    EXPECT_EQ(mail->lastWrittenFile().parent_path(), Paths::outboxDir() / "Drafts");
    EXPECT_NE(readFile(mail->lastWrittenFile()).find("To: x@example.com"), std::string::npos);
}

TEST_F(SystemScreensTest, UnwritableOutboxReportsFailed) {
    fs::create_directories(dir.path());
    // The outbox folder is a file: nothing can be written into it.
    auto outbox = Paths::outboxDir();
    // Replacing the outbox folder with a plain file of the same name makes the composer's write
    // fail.
    fs::remove_all(outbox);
    std::ofstream(outbox) << "x";
    auto mail = MailComposeViewController::create();
    mail->setMailComposeDelegate(log);
    mail->setToRecipients({"a@example.com"});
    ASSERT_TRUE(presenter->presentModalViewController(mail, false));
    // userSend returns false, and the delegate still gets exactly one Failed result.
    EXPECT_FALSE(mail->userSend());
    EXPECT_EQ(log->results, (std::vector<MailComposeResult>{MailComposeResult::Failed}));
    fs::remove(outbox);
}

// A sent text is written as a To line, a blank line and the body. Cancelling a second composer
// reports Cancelled.
TEST_F(SystemScreensTest, MessageComposerWritesItsTextAndCanBeCancelled) {
    EXPECT_TRUE(MessageComposeViewController::canSendText());
    auto sms = MessageComposeViewController::create();
    sms->setMessageComposeDelegate(log);
    sms->setRecipients({"+15551234"});
    sms->setBody("Hello");
    ASSERT_TRUE(presenter->presentModalViewController(sms, false));
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_EQ(log->messageResults, (std::vector<MessageComposeResult>{MessageComposeResult::Sent}));
    std::string text = readFile(sms->lastWrittenFile());
    // rfind starting at position 0 can only match at the start, so this checks that the file
    // begins with the To line.
    EXPECT_EQ(text.rfind("To: +15551234\n", 0), 0u);
    EXPECT_NE(text.find("\n\nHello\n"), std::string::npos);

    auto other = MessageComposeViewController::create();
    other->setMessageComposeDelegate(log);
    ASSERT_TRUE(presenter->presentModalViewController(other, false));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(log->messageResults.back(), MessageComposeResult::Cancelled);
    // canSendText is a static switch, so the test turns it back on before finishing to leave it as
    // other tests expect.
    MessageComposeViewController::setCanSendText(false);
    EXPECT_FALSE(MessageComposeViewController::canSendText());
    MessageComposeViewController::setCanSendText(true);
}

// Keeps each picked item's info and counts the cancel callbacks.
struct PickerLog : ImagePickerControllerDelegate {
    std::vector<ImagePickerMediaInfo> picked;
    int cancelled = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                            const ImagePickerMediaInfo& i) override {
        picked.push_back(i);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
};

class PickerTest : public SystemScreensTest {
protected:
    // The album holds two PNG files written in the order b then a, plus a text file. The listing
    // checked later is sorted by name and leaves out the text file.
    void SetUp() override {
        SystemScreensTest::SetUp();
        ImagePickerController::setPhotoLibraryDir(dir.path() / "album");
        fs::create_directories(dir.path() / "album");
        auto img = Image::create(40, 30, PixelFormat::BGRA32);
        ASSERT_TRUE(writePng(*img, (dir.path() / "album" / "b.png").string()));
        ASSERT_TRUE(writePng(*img, (dir.path() / "album" / "a.png").string()));
        std::ofstream(dir.path() / "album" / "notes.txt") << "not a photo";
    }
    void TearDown() override {
        // The photo library folder is static, so it is cleared here instead of outliving the
        // fixture's temporary folder.
        ImagePickerController::setPhotoLibraryDir({});
        SystemScreensTest::TearDown();
    }
    std::shared_ptr<PickerLog> plog = std::make_shared<PickerLog>();
};

// Without editing, a single row pick reports at once: the file path, the 40×30 size, no crop rect
// and the media type.
TEST_F(PickerTest, LibraryListsImagesAndAPickReturnsThePath) {
    auto picker = ImagePickerController::create();
    picker->setDelegate(plog);
    ASSERT_TRUE(presenter->presentModalViewController(picker, false));
    std::string screen = driver.render();
    EXPECT_NE(screen.find("Photos  [Cancel]\na.png\nb.png\n"), std::string::npos) << screen;
    ASSERT_TRUE(driver.selectRow("b.png"));
    ASSERT_EQ(plog->picked.size(), 1u);
    EXPECT_EQ(plog->picked[0].imagePath, dir.path() / "album" / "b.png");
    EXPECT_EQ(plog->picked[0].originalSize, (Size{40, 30}));
    EXPECT_FALSE(plog->picked[0].cropRect);
    EXPECT_EQ(plog->picked[0].mediaType, "public.image");
}

// With editing on, a pick first opens a Move and Scale screen. Its Cancel goes back to the list
// without calling the cancel delegate. Choose without moving gives the centred square, and
// userMoveAndScale replaces that crop.
TEST_F(PickerTest, EditingReportsTheCropAndCancelGoesBackToTheList) {
    auto picker = ImagePickerController::create();
    picker->setDelegate(plog);
    picker->setAllowsEditing(true);
    ASSERT_TRUE(presenter->presentModalViewController(picker, false));
    ASSERT_TRUE(driver.selectRow("a.png"));
    EXPECT_TRUE(plog->picked.empty());
    EXPECT_NE(driver.render().find("Move and Scale"), std::string::npos);
    ASSERT_TRUE(driver.tap("Cancel"));  // back to the list
    EXPECT_EQ(plog->cancelled, 0);
    ASSERT_TRUE(driver.selectRow("a.png"));
    ASSERT_TRUE(driver.tap("Choose"));
    ASSERT_EQ(plog->picked.size(), 1u);
    // For a 40×30 image the square side is the shorter side, 30. x = (40 − 30) / 2 = 5 and y = 0.
    EXPECT_EQ(plog->picked[0].cropRect, (Rect{5, 0, 30, 30}));  // the centred square
    ASSERT_TRUE(driver.selectRow("a.png"));
    ASSERT_TRUE(picker->userMoveAndScale({0, 0, 20, 20}));
    ASSERT_TRUE(driver.tap("Choose"));
    EXPECT_EQ(plog->picked[1].cropRect, (Rect{0, 0, 20, 20}));
}

TEST_F(PickerTest, CancelAndCameraAvailability) {
    auto picker = ImagePickerController::create();
    picker->setDelegate(plog);
    ASSERT_TRUE(presenter->presentModalViewController(picker, false));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(plog->cancelled, 1);

    auto profile = DeviceProfile::phone();
    profile.hasCamera = false;
    DeviceProfile::setCurrent(profile);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    // With the camera profile turned off, setSourceType refuses Camera. The phone profile is
    // restored right after so later checks see a camera again.
    EXPECT_FALSE(ImagePickerController::create()->setSourceType(ImagePickerSourceType::Camera));
    DeviceProfile::setCurrent(DeviceProfile::phone());

    // Adding a file whose name already exists in the library stores it as a-2.png. That makes
    // three photos, since notes.txt is not counted.
    auto added = ImagePickerController::addPhotoToLibrary(dir.path() / "album" / "a.png");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->filename(), "a-2.png");
    EXPECT_EQ(ImagePickerController::libraryPhotos()->size(), 3u);
}

}  // namespace
}  // namespace platform::ui::test
