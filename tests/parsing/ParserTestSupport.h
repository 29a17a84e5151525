#pragma once
// A fixture for parser tests: a fresh data folder, application object and analytics tracker (so
// screen views can be read back), the default phone, and helpers to read results.
#include "parsing/CodeParser.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesmora::test {

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Paths::setDataFolder(dir_.path());
        platform::Application::resetForTesting();
        platform::AnalyticsTracker::resetForTesting();
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
    }
    void TearDown() override {
        platform::AnalyticsTracker::resetForTesting();
        platform::Application::resetForTesting();
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        platform::Paths::setDataFolder({});
    }

    static ParseResult parseAny(const std::string& text, bool forPreview = true) {
        return CodeParser().initParseCode(text, forPreview);
    }
    // The text's result, which must be a CodeParseResult.
    static CodeParseResult parse(const std::string& text, bool forPreview = true) {
        ParseResult r = parseAny(text, forPreview);
        EXPECT_TRUE(std::holds_alternative<CodeParseResult>(r)) << text;
        if (auto* p = std::get_if<CodeParseResult>(&r)) return *p;
        return {};
    }
    // Screen views sent since the fixture started.
    static std::vector<std::string> views() {
        std::vector<std::string> out;
        for (const auto& hit : platform::AnalyticsTracker::shared().recordedHits())
            if (hit.kind == platform::AnalyticsHit::Kind::Pageview) out.push_back(hit.action);
        return out;
    }
    static std::vector<int> constants(const CodeParseResult& r) {
        std::vector<int> out;
        for (auto a : r.codeActionConstants) out.push_back(toInt(a));
        return out;
    }
    static void registerScheme(const std::string& scheme) { platform::Application::shared().registerScheme(scheme); }
    static void setSystemVersion(const std::string& version) {
        auto p = platform::DeviceProfile::current();
        p.systemVersion = version;
        platform::DeviceProfile::setCurrent(p);
    }

private:
    TempDir dir_;
};

}  // namespace tesmora::test
