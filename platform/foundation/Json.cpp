#include "platform/foundation/Json.h"

#include <string>

namespace platform {

namespace {

// Walks the text without building anything and stops at the first value nested too deeply.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit DepthCheck(int maxDepth) : max_(maxDepth) {}
    bool tooDeep() const { return tooDeep_; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool enter() {
        if (++depth_ > max_) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }
    int max_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

Expected<nlohmann::json> parseJson(std::string_view text, int maxDepth) {
    DepthCheck check(maxDepth);
    bool wellFormed = false;
    try {
        wellFormed = nlohmann::json::sax_parse(text, &check);
    } catch (const std::exception&) {
        wellFormed = false;
    }
    if (check.tooDeep())
        return Error(Error::Kind::Corrupt, "values nested more than " + std::to_string(maxDepth) + " levels deep");
    if (!wellFormed) return Error(Error::Kind::Corrupt, "not JSON text");
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return Error(Error::Kind::Corrupt, "not JSON text");
    return value;
}

std::optional<std::string> jsonText(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return std::nullopt;
}

}  // namespace platform
