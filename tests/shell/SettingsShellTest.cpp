// The settings through `tesmora shell`: a script scans a code with the settings as they come
// (single scan, with the scan sound), raises the QR code's error correction from the generator's
// settings, then turns the scan sound off and batch scanning on in the Settings tab and scans
// again: no sound, the scanner stays open for several codes, and they wait in the History tab.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/foundation/UserDefaults.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// The output of one step: from its prompt line to the next prompt.
std::string stepOutput(const std::string& out, const std::string& step, std::size_t from = 0) {
    const auto at = out.find("> " + step + "\n", from);
    if (at == std::string::npos) return {};
    const auto next = out.find("\n> ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at + 1);
}

// The width (in characters) of the first line of the code the generator shows.
std::size_t codeWidth(const std::string& screen) {
    const auto code = screen.find("[QR Code]\n");
    if (code == std::string::npos) return 0;
    const auto start = code + 10;
    const std::string line = screen.substr(start, screen.find('\n', start) - start);
    std::size_t characters = 0;
    for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
    return characters;
}

TEST(SettingsShell, ScanSoundBatchModeAndTheQRCodeLevelChangeWhatAScanDoes) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::string web = (examplesDir() / "qr-web-address.png").string();
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const fs::path script = dir.path() / "settings.txt";
    std::ofstream(script) << "camera " << web
                          << "\n"
                             "tap \"Scan with Camera\"\n"
                             "wait 2.5\n"
                             "sounds\n"
                             "tap \"Display QR Code\"\n"
                             "tap Settings\n"
                             "tap \"Error Correction\"\n"
                             "tap \"High (30%)\"\n"
                             "back\n"
                             "tap Done\n"
                             "tap Close\n"
                             "back\n"
                             "tap Settings\n"
                             "switch Sound off\n"
                             "tap \"Camera Scan Mode\"\n"
                             "tap \"Batch Scan\"\n"
                             "back\n"
                             "tap Scan\n"
                             "camera "
                          << web << " " << wifi
                          << "\n"
                             "tap \"Scan with Camera\"\n"
                             "wait 3\n"
                             "tap Done\n"
                             "sounds\n";
    auto run = runTesmora({"--data", data.string(), "shell", "--script", script.string()}, "", 120);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");

    // As the settings come: a single scan shows its code, with the scan sound.
    const std::string firstScan = stepOutput(run.out, "wait 2.5");
    EXPECT_NE(firstScan.find("URL: http://example.com/tesmora/welcome"), std::string::npos) << run.out;
    EXPECT_EQ(stepOutput(run.out, "sounds"), "> sounds\nSound: sound.aiff\n");

    // The generator's settings: the code is drawn again at the higher level, a larger symbol.
    const std::string medium = stepOutput(run.out, "tap \"Display QR Code\"");
    const std::string high = stepOutput(run.out, "tap Done");
    EXPECT_NE(stepOutput(run.out, "tap Settings").find("Error Correction: Medium (15%) >"), std::string::npos)
        << run.out;
    EXPECT_NE(stepOutput(run.out, "back").find("Error Correction: High (30%) >"), std::string::npos) << run.out;
    ASSERT_GT(codeWidth(medium), 0u) << medium;
    EXPECT_GT(codeWidth(high), codeWidth(medium)) << medium << high;

    // Sound off and batch scanning: the scanner stays open for every code and says so, nothing
    // is heard, and the codes wait in the History tab.
    const auto batch = run.out.find("> tap \"Batch Scan\"\n");
    ASSERT_NE(batch, std::string::npos) << run.out;
    EXPECT_NE(stepOutput(run.out, "switch Sound off").find("Sound (off)"), std::string::npos) << run.out;
    const std::string scanner = stepOutput(run.out, "tap \"Scan with Camera\"", batch);
    EXPECT_NE(scanner.find("Segments: Single Scan | *Batch Scan*"), std::string::npos) << scanner;
    const std::string history = stepOutput(run.out, "tap Done", batch);
    EXPECT_NE(history.find("┌ History ─"), std::string::npos) << history;
    EXPECT_NE(history.find("Wi-Fi Network | Harbour Guest"), std::string::npos) << history;
    EXPECT_NE(history.find("URL | http://example.com/tesmora/welcome"), std::string::npos) << history;
    EXPECT_EQ(run.out.substr(run.out.rfind("> sounds\n")), "> sounds\nSounds: none\n");

    // The settings stay for the next start.
    platform::UserDefaults saved(data / "config" / "defaults.json");
    EXPECT_EQ(saved.objectForKey("sound_on_scan"), platform::Value(false));
    EXPECT_EQ(saved.objectForKey("camera_scan_mode"), platform::Value(1));
    EXPECT_EQ(saved.objectForKey("qrcode_ecl"), platform::Value(3));
}

}  // namespace
}  // namespace tesmora::test
