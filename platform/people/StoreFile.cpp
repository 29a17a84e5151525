#include "platform/people/StoreFile.h"

#include <unistd.h>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/foundation/Paths.h"

namespace platform::people::storefile {

std::filesystem::path defaultFolder() {
    return std::filesystem::path(platform::Paths::documentsDir());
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
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail("cannot create the folder " + file.parent_path().string() + ": " + ec.message());
    if (keepAsideUnreadable && std::filesystem::exists(file, ec)) {
        std::filesystem::path aside = file;
        aside += ".unreadable";
        std::filesystem::rename(file, aside, ec);
        if (ec) return fail("cannot keep the unreadable file aside: " + ec.message());
    }
    std::filesystem::path temp = file;
    temp += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot write " + temp.string());
        out << json.dump(1, ' ', false, platform::Json::error_handler_t::replace);
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return fail("cannot write " + temp.string());
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fail("cannot replace " + file.string() + ": " + ec.message());
    }
    return true;
}

}  // namespace platform::people::storefile
