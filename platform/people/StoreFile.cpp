#include "platform/people/StoreFile.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"

namespace platform::people::storefile {

std::filesystem::path defaultFolder() {
    // Only its path: a store is made for every event the parser reads, and the folder is made
    // (private, as the other folders) when the store is first written.
    return platform::Paths::documentsPath();
}

ReadStatus read(const std::filesystem::path& file, platform::Json& out) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return ReadStatus::Missing;
    std::ifstream in(file, std::ios::binary);
    if (!in) return ReadStatus::Unreadable;
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = platform::parseJson(buffer.str());
    if (!parsed || !parsed->is_object()) return ReadStatus::Unreadable;
    out = std::move(*parsed);
    return ReadStatus::Ok;
}

bool write(const std::filesystem::path& file, const platform::Json& json, bool keepAsideUnreadable,
           std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (auto made = platform::createPrivateFolder(file.parent_path()); !made) return fail(made.error().message);
    std::error_code ec;
    if (keepAsideUnreadable && std::filesystem::exists(file, ec)) {
        std::filesystem::path aside = file;
        aside += ".unreadable";
        std::filesystem::rename(file, aside, ec);
        if (ec) return fail("cannot keep the unreadable file aside: " + ec.message());
    }
    // Readable by the user alone, like every other file of the application's (people's
    // addresses, birthdays and appointments).
    const std::string bytes = json.dump(1, ' ', false, platform::Json::error_handler_t::replace);
    if (auto written = platform::writeFileAtomically(file, bytes, 0600); !written) return fail(written.error().message);
    return true;
}

}  // namespace platform::people::storefile
