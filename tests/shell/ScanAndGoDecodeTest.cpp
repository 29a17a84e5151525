// A decode with Scan & Go on, as the program runs it: the screen printed is the one the user
// sees once the page has loaded and the safety check has had its say, against a fake site and
// lookup service on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "core/Keys.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageFile.h"
#include "platform/net/Http.h"
#include "platform/services/ServiceLogin.h"
#include "shell/AppHost.h"
#include "tests/support/FakeServer.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

class ScanAndGoDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::net::Http::allowLoopbackForTesting(true);
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        // The lookup service: the page named "login" is phishing, every other one is clean.
        fake.server.Get("/safebrowsing/api/lookup", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("url").find("login") == std::string::npos) {
                res.status = 204;
                return;
            }
            res.set_content("phishing", "text/plain");
        });
        fake.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>Your Bank</title><form><input name=pin type=password></form>", "text/html");
        });
    }
    void TearDown() override {
        platform::net::Http::allowLoopbackForTesting(false);
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        resetPlatformForTesting();
    }

    // Decodes a photo of a QR Code of the address with Scan & Go and the safety check on.
    shell::PhotoOutcome decode(const std::string& address) {
        const fs::path photo = dir.path() / "code.png";
        EXPECT_TRUE(platform::writePng(*printedPhoto(Symbology::QRCode, address, 600, 600, 420), photo));
        shell::Options options;
        options.dataDir = (dir.path() / "data").string();
        EXPECT_FALSE(shell::AppHost::useDataFolder(options));
        auto& defaults = platform::UserDefaults::standard();
        defaults.setBool(kScanAndGoKey, true);
        defaults.setBool(kSafeBrowsingLookupKey, true);
        defaults.setString(kSafeBrowsingLookupURLKey, fake.base());
        defaults.synchronize();
        EXPECT_TRUE(platform::SecretStore::shared().set(kSafeBrowsingAPIKeyKey, "test-key"));
        shell::AppHost host(false, true);
        EXPECT_FALSE(host.launch());
        shell::PhotoOutcome outcome = host.decodePhoto(photo);
        host.terminate();
        return outcome;
    }

    TempDir dir;
    FakeServer fake;
};

TEST_F(ScanAndGoDecodeTest, ADangerousAddressPrintsTheWarningNotThePage) {
    const auto outcome = decode(fake.url("/login"));
    ASSERT_EQ(outcome.kind, shell::PhotoOutcome::Decoded) << outcome.message;
    EXPECT_NE(outcome.screen.find("Warning!: Suspected phishing URL!"), std::string::npos) << outcome.screen;
    EXPECT_EQ(outcome.screen.find("Your Bank"), std::string::npos) << outcome.screen;
    EXPECT_EQ(fake.seenUnder("/safebrowsing/").size(), 1u);
}

TEST_F(ScanAndGoDecodeTest, ADeeplyNestedPageIsShown) {
    std::string html = "<title>Deep</title>";
    for (int i = 0; i < 20000; ++i) html += "<div>";
    html += "the bottom";
    for (int i = 0; i < 20000; ++i) html += "</div>";
    fake.server.Get("/deep",
                    [html](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); });
    const auto outcome = decode(fake.url("/deep"));
    ASSERT_EQ(outcome.kind, shell::PhotoOutcome::Decoded) << outcome.message;
    EXPECT_NE(outcome.screen.find("Web page \"Deep\""), std::string::npos) << outcome.screen;
    EXPECT_NE(outcome.screen.find("the bottom"), std::string::npos) << outcome.screen;
}

}  // namespace
}  // namespace tesmora::test
