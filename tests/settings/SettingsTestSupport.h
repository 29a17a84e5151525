#pragma once
// Settings schemas written by the tests: entries as property-list dictionaries, written into a
// bundle folder of the test's own, and a recorder of the "kAppSettingChanged" notifications.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Keys.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace tesmora::test {

using Entry = platform::ValueDictionary;

inline void writeSchema(const std::filesystem::path& bundle, const std::string& fileName,
                        const std::vector<Entry>& entries) {
    std::filesystem::create_directories(bundle);
    platform::ValueArray specs;
    for (const auto& e : entries) specs.emplace_back(e);
    platform::ValueDictionary root{{"PreferenceSpecifiers", platform::Value(specs)}};
    std::ofstream(bundle / fileName) << platform::propertyListXml(platform::Value(root));
}

inline platform::Value list(std::vector<platform::Value> items) {
    return platform::Value(platform::ValueArray(std::move(items)));
}

// Every "kAppSettingChanged" posted while it lives: the key it names (its object) and the user
// information.
class SettingChanges {
public:
    SettingChanges() {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, kAppSettingChanged, nullptr, [this](const platform::Notification& n) {
                const auto* key = static_cast<const std::string*>(n.object);
                posted.push_back({key ? *key : std::string(), n.userInfo});
            });
    }
    ~SettingChanges() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    SettingChanges(const SettingChanges&) = delete;
    SettingChanges& operator=(const SettingChanges&) = delete;

    struct Change {
        std::string key;
        std::map<std::string, platform::Value> userInfo;
    };
    std::vector<Change> posted;
};

}  // namespace tesmora::test
