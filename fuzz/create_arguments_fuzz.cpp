// libFuzzer target: any words after `tesmora create` (split at NUL bytes), some of them after
// "--", with field files that hold any bytes or cannot be read. A request names a kind and only
// that kind's fields, each once; anything else is a one-line error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/CreateKinds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16 * 1024) return 0;
    const uint8_t literalMask = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\0', start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<bool> literal(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) literal[i] = (literalMask >> (i % 8)) & 1;
    // A file's value is its name backwards; names starting with "x" cannot be read.
    auto read = [](const std::string& file) -> platform::Expected<std::string> {
        if (!file.empty() && file[0] == 'x')
            return platform::Error(platform::Error::Kind::NotFound, "cannot read " + file);
        return std::string(file.rbegin(), file.rend());
    };
    const auto parsed = tesmora::shell::parseCreateArguments(words, literal, read);
    if (parsed.request) {
        const auto& request = *parsed.request;
        if (!request.kind || !parsed.error.empty()) std::abort();
        std::vector<const tesmora::shell::CreateField*> seen;
        for (const auto& [field, value] : request.values) {
            if (tesmora::shell::createFieldNamed(*request.kind, field->name) != field) std::abort();
            for (const auto* other : seen)
                if (other == field) std::abort();
            seen.push_back(field);
        }
    } else if (parsed.error.empty()) {
        std::abort();
    }
    return 0;
}
