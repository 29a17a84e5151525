// A shell script opens an "ENC:" code with its password: the password alert's field is typed
// into, and the decrypted text is shown as a new result.
#include <gtest/gtest.h>

#include <string>

#include "parsing/TesmoraCrypt.h"
#include "platform/media/ImageFile.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

TEST(EncryptedCodeScript, AScriptDecryptsACodeWithItsPassword) {
    TempDir dir;
    const auto cipher = TesmoraCrypt::desEncryptStringToBase64String("MEET AT PIER 4", "harbour");
    ASSERT_TRUE(cipher);
    const fs::path photo = dir.path() / "secret.png";
    ASSERT_TRUE(platform::writePng(*photoOf(Symbology::QRCode, "ENC:" + *cipher, 600, 600, 8), photo));

    auto run = runTesmora({"--data", (dir.path() / "data").string(), "shell"},
                          "camera " + photo.string() +
                              "\n"
                              "tap \"Scan with Camera\"\n"
                              "wait 2.5\n"
                              "tap Decrypt\n"
                              "alert-type wrong\n"
                              "alert OK\n"
                              "alert OK\n"
                              "tap Decrypt\n"
                              "alert-type harbour\n"
                              "alert OK\n"
                              "quit\n",
                          90);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    // The wrong password is refused; the right one shows the text in place of the code.
    const auto right = run.out.find("> alert-type harbour\n");
    ASSERT_NE(right, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("MEET AT PIER 4"), run.out.find("MEET AT PIER 4", right)) << run.out;
    EXPECT_NE(run.out.find("MEET AT PIER 4", right), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tesmora::test
