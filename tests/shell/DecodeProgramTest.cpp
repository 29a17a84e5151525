// `tesmora decode` and the camera in `tesmora shell`, end to end: photos go through the Scan
// screen's photo albums, results are stored in the history and their screens printed.
#include <gtest/gtest.h>
#include <qrencode.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "scanning/LadderPictures.h"
#include "scanning/ScanViewController.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/PictureFiles.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

const std::string kNoCodeMessage =
    "Decoding Failed: The image could not be decoded. Please check that it is a valid QR Code image.";

// The stored codes of a data folder, oldest first: raw text and kind label.
std::vector<std::pair<std::string, std::string>> history(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<std::pair<std::string, std::string>> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o))
                out.emplace_back(code->rawData().value_or(""), code->codeType().value_or(""));
    }
    platform::Paths::setDataFolder({});
    return out;
}

// The stored codes' texts and times, oldest first.
std::vector<std::pair<std::string, double>> storedTimes(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<std::pair<std::string, double>> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o)) out.emplace_back(code->rawData().value_or(""), code->time().value_or(0));
    }
    platform::Paths::setDataFolder({});
    return out;
}

double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A QR code of the text printed large on a light page (a photo of it, as the camera sees it).
fs::path qrPhoto(const fs::path& dir, const std::string& name, const std::string& text) {
    const fs::path file = dir / name;
    if (!platform::writePng(*printedPhoto(Symbology::QRCode, text, 640, 640, 480, 30, 230), file)) return {};
    return file;
}

// A QR Code of the bytes as they are (8-bit mode, no character set named), as a photo.
fs::path qrPhotoOfBytes(const fs::path& dir, const std::string& name, const std::string& bytes) {
    QRcode* code = QRcode_encodeData(static_cast<int>(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M);
    if (!code) return {};
    std::vector<bool> modules(static_cast<std::size_t>(code->width) * code->width);
    for (std::size_t i = 0; i < modules.size(); ++i) modules[i] = code->data[i] & 1;
    const Symbol symbol(code->width, code->width, std::move(modules));
    QRcode_free(code);
    auto picture = page(480, 480);
    paintCentred(*picture, symbol, 8);
    const fs::path file = dir / name;
    if (!platform::writePng(*picture, file)) return {};
    return file;
}

// A page of noise with no symbol on it.
fs::path blankPhoto(const fs::path& dir) {
    const fs::path file = dir / "blank.png";
    if (!platform::writePng(*noisePhoto(400, 300), file)) return {};
    return file;
}

// The part of a decode's output that belongs to one photo ("── PATH" starts each part).
std::string sectionOf(const std::string& out, const std::string& photo) {
    const std::string head = "── " + photo + "\n";
    auto start = out.find(head);
    if (start == std::string::npos) return "";
    start += head.size();
    auto end = out.find("── ", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void expectShown(const std::string& screen, const std::vector<std::string>& texts, const std::string& what) {
    for (const auto& t : texts)
        EXPECT_NE(screen.find(t), std::string::npos) << what << ": missing " << t << "\n" << screen;
}

TEST(DecodeProgram, EachSamplePhotoShowsItsResultScreenAndIsStored) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    struct Sample {
        std::string file;
        std::string text;
        std::string kind;
        std::vector<std::string> screen;
    };
    const std::vector<Sample> samples = {
        {"qr-web-address.png",
         "http://example.com/tesmora/welcome",
         "URL",
         {"┌ URL ─", "[< Scan Code]  URL", "URL: http://example.com/tesmora/welcome", "URL Safety Check uses",
          "Section \"Actions\"", "  Go to URL", "  Open URL in Safari", "  Copy to Clipboard", "Tabs: [*Scan*]"}},
        {"qr-wifi.png",
         "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;",
         "Wi-Fi Network",
         {"┌ Wi-Fi Network ─", "SSID: Harbour Guest", "Encryption: WPA/WPA2", "Password: lantern-42", "  Connect",
          "  Copy Password to Clipboard"}},
        {"qr-vcard.png",
         "",
         "Contact Card",
         {"┌ Ana Rivera ─", "name: Ana Rivera", "company: Harbour Lights Studio", "job title: Lighting designer",
          "mobile: +1 555 0142", "work: ana@example.org", "home page: http://example.org/ana",
          "work: 12 Pier Road, Portsmouth, NH, 03801, USA", "Create New Contact", "Add to Existing Contact"}},
        {"datamatrix-text.png",
         "Parcel 4471-B, shelf 12",
         "Text",
         {"┌ Text ─", "│ Parcel 4471-B, shelf 12", "  Display QR Code", "  Copy to Clipboard"}},
        {"aztec-ticket.png",
         "TICKET 0093 SEAT 14C http://example.com/t/93",
         "Text",
         {"┌ Text ─", "│ TICKET 0093 SEAT 14C http://example.com/t/93"}},
    };
    std::vector<std::string> args = {"--data", data.string(), "decode"};
    for (const auto& s : samples) args.push_back((examplesDir() / s.file).string());
    auto run = runTesmora(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const auto& s : samples) expectShown(sectionOf(run.out, (examplesDir() / s.file).string()), s.screen, s.file);

    auto stored = history(data);
    ASSERT_EQ(stored.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].text.empty()) {
            EXPECT_EQ(stored[i].first, samples[i].text);
        }
        EXPECT_EQ(stored[i].second, samples[i].kind) << samples[i].file;
    }
    EXPECT_NE(stored[2].first.find("FN:Ana Rivera"), std::string::npos);
}

TEST(DecodeProgram, ContactAndEventScreensShowEveryField) {
    TempDir dir;
    const fs::path card = qrPhoto(dir.path(), "card.png",
                                  "BEGIN:VCARD\nVERSION:3.0\nN:Okafor;Chidi;;Dr.;\nFN:Dr. Chidi Okafor\n"
                                  "ORG:Riverside Clinic\nTITLE:Surgeon\nTEL;TYPE=WORK:+1 555 0100\n"
                                  "TEL;TYPE=CELL:+1 555 0101\nEMAIL;TYPE=HOME:chidi@example.net\n"
                                  "URL:http://example.net/chidi\nADR;TYPE=HOME:;;4 Elm Street;Dover;DE;19901;USA\n"
                                  "X-AIM:chidi.o\nBDAY:1980-03-14\nNOTE:Evenings only\nEND:VCARD");
    const fs::path event = qrPhoto(dir.path(), "event.png",
                                   "BEGIN:VEVENT\nSUMMARY:Harbour Cleanup\nLOCATION:North Pier\n"
                                   "DTSTART:20270410T090000Z\nDTEND:20270410T120000Z\n"
                                   "RRULE:FREQ=WEEKLY;COUNT=4\nDESCRIPTION:Gloves provided\nEND:VEVENT");
    const fs::path dayEvent = qrPhoto(dir.path(), "day.png",
                                      "BEGIN:VEVENT\nSUMMARY:Open Day\nDTSTART;VALUE=DATE:20270501\n"
                                      "DTEND;VALUE=DATE:20270502\nEND:VEVENT");
    ASSERT_FALSE(card.empty());
    ASSERT_FALSE(event.empty());
    ASSERT_FALSE(dayEvent.empty());
    auto run = runTesmora(
        {"--data", (dir.path() / "data").string(), "decode", card.string(), event.string(), dayEvent.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    expectShown(sectionOf(run.out, card.string()),
                {"name: Dr. Chidi Okafor", "company: Riverside Clinic", "job title: Surgeon", "work: +1 555 0100",
                 "mobile: +1 555 0101", "home: chidi@example.net", "http://example.net/chidi",
                 "home: 4 Elm Street, Dover, DE, 19901, USA", "chidi.o (AIM)", "birthday: March 14, 1980",
                 "notes: Evenings only"},
                "contact card");
    expectShown(sectionOf(run.out, event.string()),
                {"Title: Harbour Cleanup", "Location: North Pier", "Starts: Saturday, April 10, 2027 9:00 AM",
                 "Ends: Saturday, April 10, 2027 12:00 PM", "Time Zone: UTC", "Repeat: Every week, 4 times",
                 "Notes: Gloves provided"},
                "event");
    expectShown(sectionOf(run.out, dayEvent.string()), {"Title: Open Day", "All-day: Yes"}, "all-day event");
}

TEST(DecodeProgram, APhotoWithoutACodeGivesTheApplicationsMessageAndStatus1) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path blank = blankPhoto(dir.path());
    const fs::path good = examplesDir() / "qr-wifi.png";
    auto run = runTesmora({"--data", data.string(), "decode", blank.string(), good.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tesmora: " + blank.string() + ": " + kNoCodeMessage + "\n");
    // The alert was on screen; the next photo is still decoded and stored.
    EXPECT_NE(sectionOf(run.out, blank.string()).find("Alert \"Decoding Failed\""), std::string::npos) << run.out;
    EXPECT_NE(sectionOf(run.out, good.string()).find("SSID: Harbour Guest"), std::string::npos) << run.out;
    auto stored = history(data);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;");
}

// A photo a pixel or so wide and thousands long, a few dozen bytes of PNG, is a photo without a
// code on either device, told at once; and no photo, thin, ordinary or as large as the album
// takes, takes more memory than it needs: small ones less than the ladder's ceiling, a photo a
// phone took upright (stored turned) its own pixels and no second copy of them while it is turned,
// a photo whose file is as large as its pixels no copy of the file, and a page of 100 megapixels, a few kilobytes of
// PNG whose small code only its own size shows, less than the album decode's ceiling. Ordinary photos are read as ever.
TEST(DecodeProgram, AThinPhotoIsAPhotoWithoutACodeAndNoPhotoTakesMoreMemoryThanTheCeiling) {
    TempDir dir;
    auto png = [](std::function<std::shared_ptr<platform::Image>()> draw) {
        return [draw](const fs::path& file) { return platform::writePng(*draw(), file).hasValue(); };
    };
    auto grey = [&](int width, int height) {
        return png([=] { return page(width, height, 255, platform::PixelFormat::Grey8); });
    };
    const std::string fiveMegapixelText = "http://example.com/five/megapixels";
    const std::string uprightText = "http://example.com/taken/upright";
    const std::string pageText = "http://example.com/one/hundred/megapixels";
    // A phone photo of 3024 × 4032 (12 megapixels), stored turned a quarter as the camera holds it.
    const std::size_t uprightBytes = std::size_t{4} * 3024 * 4032;
    auto upright = [&](const fs::path& file) {
        return writeFileBytes(file, encodeJpeg(*printedPhoto(Symbology::QRCode, uprightText, 4032, 3024, 1500, 30, 230),
                                               {.quality = 90, .orientation = 6}));
    };
    // A photo of 16 megapixels of colour grain with a code in its middle, stored as an uncompressed
    // PNG: the file is as large as the photo's pixels.
    const std::string grainText = "http://example.com/stored/as/it/is";
    const std::size_t grainBytes = std::size_t{4} * 4096 * 4096;
    auto grain = [&](const fs::path& file) {
        return writeNoisePhotoWithSymbol(file, 4096, 4096, encodeSymbol(Symbology::QRCode, grainText), 48);
    };
    auto largePage = [&](const fs::path& file) {
        const Symbol symbol = encodeSymbol(Symbology::QRCode, pageText, 4);
        return writePageWithSymbol(file, 10000, 10000, symbol, 5000, 5000, 4);
    };
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> write;  // none: the example of that name
        std::string text;                            // the code read; none for a photo without one
        std::size_t most;                            // memory, bytes
    };
    const std::size_t ceiling = LadderPictures::kHeapCeiling;
    const Case cases[] = {
        {"divider-line.png", grey(1, 600), "", ceiling},
        {"thin-2000.png", grey(1, 2000), "", ceiling},
        {"wide-600.png", grey(600, 1), "", ceiling},
        {"noise-strip.png", png([] { return noisePhoto(3, 900); }), "", ceiling},
        {"qr-wifi.png", nullptr, "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;", ceiling},
        {"five-megapixels.png",
         png([&] { return printedPhoto(Symbology::QRCode, fiveMegapixelText, 2592, 1944, 900, 30, 230); }),
         fiveMegapixelText, ceiling},
        {"upright-twelve-megapixels.jpg", upright, uprightText, uprightBytes + (std::size_t{32} << 20)},
        {"grain-sixteen-megapixels.png", grain, grainText, grainBytes + (std::size_t{32} << 20)},
        {"page-of-100-megapixels.png", largePage, pageText, ScanViewController::kAlbumDecodeMemoryCeiling},
    };
    for (const char* device : {"phone", "tablet"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(device) + ", " + c.name);
            const fs::path file = c.write ? dir.path() / c.name : examplesDir() / c.name;
            if (c.write && !fs::exists(file)) {
                ASSERT_TRUE(c.write(file));
            }
            auto run = runTesmora(
                {"--device", device, "--data", (dir.path() / device).string(), "decode", "--raw", file.string()});
            if (c.text.empty()) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, "tesmora: " + file.string() + ": " + kNoCodeMessage + "\n");
            } else {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.out, c.text + "\n");
            }
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory counts too
            EXPECT_LT(static_cast<std::size_t>(run.peakMemoryKb) * 1024, c.most) << run.peakMemoryKb << " KiB";
#endif
        }
    }
}

// The tablet reads the same photos through its album pop-over and shows each result in the
// detail pane beside the generator pane; a photo without a code ends with the same status.
TEST(DecodeProgram, TheTabletReadsTheSamePhotosIntoItsPanesWithTheSameStatuses) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path blank = blankPhoto(dir.path());
    const fs::path web = examplesDir() / "qr-web-address.png";
    const fs::path card = examplesDir() / "qr-vcard.png";
    auto run = runTesmora({"--device", "tablet", "--data", data.string(), "decode", web.string(), card.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    expectShown(sectionOf(run.out, web.string()),
                {"Toolbar: [Scan Info] [History] [Settings] [Info]", "Tabs: [*Scan*] [Create]", "┌ URL ─",
                 "URL: http://example.com/tesmora/welcome", "  Go to URL", "[Full Screen]"},
                "web address");
    expectShown(sectionOf(run.out, card.string()), {"name: Ana Rivera", "Create New Contact"}, "card");
    EXPECT_EQ(history(data).size(), 2u);

    auto failed = runTesmora({"--device", "tablet", "--data", data.string(), "decode", blank.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "tesmora: " + blank.string() + ": " + kNoCodeMessage + "\n");
}

TEST(DecodeProgram, ASecondRunOnTheSameDataFolderKeepsTheFirstRunsHistory) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string web = (examplesDir() / "qr-web-address.png").string();
    const std::string text = (examplesDir() / "datamatrix-text.png").string();
    ASSERT_EQ(runTesmora({"--data", data, "decode", web}).status, 0);
    // The same code again is not stored twice (it is the newest record); a new one is added.
    auto second = runTesmora({"--data", data, "decode", web, text});
    EXPECT_EQ(second.status, 0) << second.err;
    auto stored = history(data);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].first, "http://example.com/tesmora/welcome");
    EXPECT_EQ(stored[1].first, "Parcel 4471-B, shelf 12");
    // The photos given to a run leave nothing behind: the user's library is as it was, and no
    // copy is left in the data folder.
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "Photos"));
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        EXPECT_NE(entry.path().extension(), ".png") << entry.path();
    }
}

// A batch jumps over the application's waits, but what it stores carries the wall clock: every
// code's time lies within the run, and a run right after sorts after it (the newest-record rule
// sees the code just stored, so the same photo twice is stored once).
TEST(DecodeProgram, StoredTimesAreTheWallClocksAndTheNextRunComesAfter) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::vector<std::string> samples = {"qr-web-address.png", "qr-wifi.png", "datamatrix-text.png",
                                              "aztec-ticket.png"};
    std::vector<std::string> args = {"--data", data.string(), "decode"};
    for (int round = 0; round < 3; ++round)
        for (const auto& s : samples) args.push_back((examplesDir() / s).string());
    const double before = wallClock();
    auto first = runTesmora(args, "", 120);
    const double after = wallClock();
    ASSERT_EQ(first.status, 0) << first.err;
    auto stored = storedTimes(data);
    ASSERT_EQ(stored.size(), 12u);
    for (const auto& [text, time] : stored) {
        EXPECT_GE(time, before - 1) << text;
        EXPECT_LE(time, after + 1) << text << ": " << time - after << " s after the run ended";
    }

    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    auto second = runTesmora({"--data", data.string(), "decode", wifi, wifi});
    ASSERT_EQ(second.status, 0) << second.err;
    stored = storedTimes(data);
    ASSERT_EQ(stored.size(), 13u);
    EXPECT_EQ(stored.back().first, "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;");
    EXPECT_GE(stored.back().second, stored[11].second);
}

// The application's own question at launch (the review prompt, due after ten launches and two
// weeks) is answered "Not Now" with a note; it never changes the status of a decode.
TEST(DecodeProgram, TheReviewPromptIsAnsweredNotNowAndTheStatusStaysZero) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    platform::Paths::setDataFolder(data);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("review_version", "0.1.0");
    defaults.setString("tesmora_version", "0.1.0");
    defaults.setInteger("launch_count_since_review_dialog", 20);
    defaults.setDouble("review_dialog_last_shown", 0);
    ASSERT_TRUE(defaults.synchronize());
    platform::Paths::setDataFolder({});
    auto run = runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("SSID: Harbour Guest"), std::string::npos) << run.out;
    EXPECT_EQ(countLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("\"Not Now\""), std::string::npos) << run.err;
}

// A data folder that cannot be written stops the program at once with one clear line.
TEST(DecodeProgram, AReadOnlyDataFolderIsRefusedAtStart) {
    TempDir dir;
    fs::path data = dir.path() / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into folders whatever their mode: a folder of the kernel's takes no files.
    if (geteuid() == 0) data = "/proc/self";
    auto run = runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()});
    fs::permissions(dir.path() / "data", fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(countLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// A card written on one line is repaired by the parser: it is still a code read (status 0),
// with the application's warning on standard error.
TEST(DecodeProgram, ARepairedCardIsACodeReadWithItsWarningOnStandardError) {
    TempDir dir;
    const auto photo = qrPhoto(dir.path(), "card.png", "BEGIN:VCARD VERSION:3.0 N:Doe;John;;; TEL:123 END:VCARD");
    ASSERT_FALSE(photo.empty());
    auto run = runTesmora({"--data", (dir.path() / "data").string(), "decode", photo.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("Warning: This code contains a vCard that has errors."), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("John"), std::string::npos) << run.out;
}

TEST(DecodeProgram, TheScannerOpenedAtLaunchIsClosedBeforeThePhotoIsPicked) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    platform::Paths::setDataFolder(data);
    platform::UserDefaults::standard().setBool("scan_on_launch", true);
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
    platform::Paths::setDataFolder({});
    std::ifstream written(data / "config" / "defaults.json");
    ASSERT_NE(std::string(std::istreambuf_iterator<char>(written), {}).find("scan_on_launch"), std::string::npos);
    auto run = runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("SSID: Harbour Guest"), std::string::npos) << run.out;
}

TEST(DecodeProgram, AShellScriptScansWithTheCameraAndCopiesAValue) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::string photo = (examplesDir() / "qr-wifi.png").string();
    auto run = runTesmora({"--data", data.string(), "shell"},
                          "camera " + photo +
                              "\n"
                              "tap \"Scan with Camera\"\n"
                              "wait 2.5\n"
                              "tap \"Copy Password to Clipboard\"\n"
                              "clipboard\n"
                              "back\n"
                              "quit\n",
                          90);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto scanner = run.out.find("> tap \"Scan with Camera\"\n");
    const auto waited = run.out.find("> wait 2.5\n");
    ASSERT_NE(scanner, std::string::npos) << run.out;
    ASSERT_NE(waited, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Toolbar: ", scanner), std::string::npos) << run.out;  // the scanner was open
    const std::string detail = run.out.substr(waited);
    expectShown(detail, {"┌ Wi-Fi Network ─", "SSID: Harbour Guest", "Password: lantern-42"}, "after the scan");
    EXPECT_NE(run.out.find("Clipboard: lantern-42\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("┌ Scan Code ─", run.out.find("> back\n")), std::string::npos) << run.out;

    auto stored = history(data);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;");
    EXPECT_EQ(stored[0].second, "Wi-Fi Network");
}

// For scripts: --raw writes each code's text as read and a line feed, nothing else; --json one
// object per photo and line. Texts with line ends, texts in another character set (read into
// UTF-8) and binary bytes come out whole; photos without a code or no picture at all have their
// status; every code read is kept in the history all the same.
TEST(DecodeProgram, RawAndJsonWriteEachCodeAsReadForScripts) {
    TempDir dir;
    const fs::path lines = qrPhoto(dir.path(), "lines.png", "Dock 4\nGate \"B\"\r\nBerth\t12");
    const fs::path latin1 = qrPhotoOfBytes(dir.path(), "latin1.png", "caf\xE9 cr\xE8me");
    const fs::path binary = qrPhotoOfBytes(dir.path(), "binary.png", "\x01\x02\x1b\x7f\xc0\xff");
    const fs::path blank = blankPhoto(dir.path());
    const fs::path note = dir.path() / "note.png";
    std::ofstream(note) << "not a picture";
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const std::string matrix = (examplesDir() / "datamatrix-text.png").string();
    for (const auto& made : {lines, latin1, binary, blank}) ASSERT_FALSE(made.empty());
    const std::vector<std::string> photos = {lines.string(), latin1.string(), binary.string(), wifi,
                                             matrix,         blank.string(),  note.string()};
    const std::string linesText = "Dock 4\nGate \"B\"\r\nBerth\t12";
    const std::string latin1Text = "caf\xC3\xA9 cr\xC3\xA8me";
    const std::string binaryText = "\x01\x02\x1b\x7f\xC3\x80\xC3\xBF";  // each byte as the character it is in Latin 1
    const std::string wifiText = "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;";

    std::vector<std::string> args = {"--data", (dir.path() / "raw").string(), "decode", "--raw"};
    args.insert(args.end(), photos.begin(), photos.end());
    auto raw = runTesmora(args, "", 120);
    EXPECT_EQ(raw.status, 2);  // the worst: a file that is no picture
    EXPECT_EQ(raw.out,
              linesText + "\n" + latin1Text + "\n" + binaryText + "\n" + wifiText + "\n" + "Parcel 4471-B, shelf 12\n");
    EXPECT_EQ(countLines(raw.err), 2) << raw.err;
    EXPECT_NE(raw.err.find(blank.string() + ": " + kNoCodeMessage), std::string::npos) << raw.err;
    auto stored = history(dir.path() / "raw");
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[2].first, binaryText);
    EXPECT_EQ(stored[3].first, wifiText);

    args = {"--data", (dir.path() / "json").string(), "decode", "--json"};
    args.insert(args.end(), photos.begin(), photos.end());
    auto json = runTesmora(args, "", 120);
    EXPECT_EQ(json.status, 2);
    const std::vector<std::string> expected = {
        R"({"file":")" + lines.string() +
            R"(","status":0,"format":"QR Code","kind":"Text","text":"Dock 4\nGate \"B\"\r\nBerth\t12",)"
            R"("fields":[{"label":"Text","value":"Dock 4\nGate \"B\"\r\nBerth\t12"}],"message":null})",
        R"({"file":")" + latin1.string() + R"(","status":0,"format":"QR Code","kind":"Text","text":")" + latin1Text +
            R"(","fields":[{"label":"Text","value":")" + latin1Text + R"("}],"message":null})",
        R"({"file":")" + binary.string() +
            R"(","status":0,"format":"QR Code","kind":"Text","text":"\u0001\u0002\u001b\u007f)"
            "\xC3\x80\xC3\xBF"
            R"(")",
        R"({"file":")" + wifi +
            R"(","status":0,"format":"QR Code","kind":"Wi-Fi Network","text":"WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;",)"
            R"("fields":[{"label":"SSID","value":"Harbour Guest"},{"label":"Encryption","value":"WPA/WPA2"},)"
            R"({"label":"Password","value":"lantern-42"}],"message":null})",
        R"({"file":")" + matrix +
            R"(","status":0,"format":"Data Matrix","kind":"Text","text":"Parcel 4471-B, shelf 12",)"
            R"("fields":[{"label":"Text","value":"Parcel 4471-B, shelf 12"}],"message":null})",
        R"({"file":")" + blank.string() +
            R"(","status":1,"format":null,"kind":null,"text":null,"fields":[],"message":")" + kNoCodeMessage + R"("})",
        R"({"file":")" + note.string() +
            R"(","status":2,"format":null,"kind":null,"text":null,"fields":[],)"
            R"("message":"cannot read )" +
            note.string() + R"(: )",
    };
    std::vector<std::string> got;
    std::istringstream in(json.out);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    ASSERT_EQ(got.size(), expected.size()) << json.out;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
    EXPECT_EQ(history(dir.path() / "json").size(), 5u);
}

// A photo also comes from standard input ("-" or /dev/stdin), a pipe, or a file whose name is no
// picture's; standard input is read for one "-" only.
TEST(DecodeProgram, APhotoComesThroughStandardInputAPipeOrAnyName) {
    TempDir dir;
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const std::string wifiText = "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;\n";
    const std::string bytes = readWholeFile(wifi);
    struct Case {
        std::vector<std::string> photos;
        std::string input;
        int status;
        std::string out;
        std::string error;  // a part of standard error ("" for none at all)
    };
    const Case cases[] = {
        {{"-"}, bytes, 0, wifiText, ""},
        {{"/dev/stdin"}, bytes, 0, wifiText, ""},
        {{"-", "-"}, bytes, 2, wifiText, "cannot read -: standard input is read once"},
        {{"-"}, "plain words, no picture", 2, "", "cannot read -: "},
        {{"-"}, "", 2, "", "cannot read -: it is empty"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--data", (dir.path() / "data").string(), "decode", "--raw"};
        args.insert(args.end(), c.photos.begin(), c.photos.end());
        RunningTesmora run(args);
        ASSERT_TRUE(run.started());
        run.write(c.input);
        auto done = run.finish(60);
        EXPECT_EQ(done.status, c.status) << c.input.size();
        EXPECT_EQ(done.out, c.out);
        if (c.error.empty()) {
            EXPECT_EQ(done.err, "");
        } else {
            EXPECT_NE(done.err.find(c.error), std::string::npos) << done.err;
        }
    }

    // A pipe with a name, and a picture under a name without its format's ending.
    const fs::path fifo = dir.path() / "camera-pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto writer = std::async(std::launch::async, [&] { std::ofstream(fifo, std::ios::binary) << bytes; });
    const fs::path unnamed = dir.path() / "scan-0042";
    fs::copy_file(wifi, unnamed);
    auto run =
        runTesmora({"--data", (dir.path() / "data").string(), "decode", "--raw", fifo.string(), unnamed.string()});
    writer.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, wifiText + wifiText);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tesmora::test
