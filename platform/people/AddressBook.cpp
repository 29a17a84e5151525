/*
 * Keeps an address book of Person records in memory and stores it as one JSON document in a file
 * in its folder. The constructor loads at once; load discards the state held in memory and
 * rebuilds it from the file, and revert is that same reload. addRecord and removeRecord change
 * only memory and mark the book dirty until the next save or load, and save rewrites the whole
 * list together with the record counter. Records are shared pointers, so callers of people() and
 * the lookups share the book's Person objects.
 */
#include "platform/people/AddressBook.h"

#include <algorithm>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/people/StoreFile.h"

namespace platform::people {

using json = platform::Json;
using namespace storefile;

namespace {

std::string toHex(const std::vector<uint8_t>& bytes) {
    // Two lower-case digits per byte, high nibble first: byte 0x0F gives "0f".
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::vector<uint8_t>> fromHex(const std::string& text) {
    // An odd length cannot hold whole bytes, so the text is refused. Both upper- and lower-case
    // digits are read.
    if (text.size() % 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        // Any character that is not a hex digit refuses the whole text rather than being skipped.
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

json addressToJson(const PostalAddress& a) {
    json j = json::object();
    putOptional(j, "street", a.street);
    putOptional(j, "city", a.city);
    putOptional(j, "state", a.state);
    putOptional(j, "zip", a.zip);
    putOptional(j, "country", a.country);
    putOptional(j, "countryCode", a.countryCode);
    return j;
}

PostalAddress addressFromJson(const json& j) {
    PostalAddress a;
    getOptional(j, "street", a.street);
    getOptional(j, "city", a.city);
    getOptional(j, "state", a.state);
    getOptional(j, "zip", a.zip);
    getOptional(j, "country", a.country);
    getOptional(j, "countryCode", a.countryCode);
    return a;
}

template <typename List, typename ToJson>
json listToJson(const List& list, ToJson toJson) {
    json out = json::array();
    // Each entry becomes {"label": ..., "value": ...}, and toJson decides the value's shape.
    for (const auto& entry : list) out.push_back(json{{"label", entry.label}, {"value", toJson(entry.value)}});
    return out;
}

template <typename List, typename FromJson>
void listFromJson(const json& j, const char* key, List& list, FromJson fromJson) {
    using T = decltype(List::value_type::value);
    auto it = j.find(key);
    // A missing key or a non-array leaves the list as it was; entries are appended to what the
    // list already holds.
    if (it == j.end() || !it->is_array()) return;
    for (const auto& entry : *it) {
        // Entries that are not objects or lack "value" are skipped, and so are values that
        // fromJson refuses. The rest keep their order.
        if (!entry.is_object() || !entry.contains("value")) continue;
        std::optional<T> value = fromJson(entry["value"]);
        if (value) list.push_back(Labeled<T>{getString(entry, "label"), std::move(*value)});
    }
}

// The order must match the list in textField: index i pairs kTextKeys[i] with the i-th field. A
// new field must go in at the same place in both lists.
const char* kTextKeys[] = {
    "firstName",        "lastName",           "middleName",   "prefix",   "suffix",     "nickname", "firstNamePhonetic",
    "lastNamePhonetic", "middleNamePhonetic", "organization", "jobTitle", "department", "note"};

template <typename P>  // Person or const Person
auto* textField(P& p, int i) {
    // decltype keeps the constness of P, so one table serves personToJson with a const Person and
    // personFromJson with a writable one. i must lie between 0 and kTextKeyCount - 1.
    decltype(&p.firstName) fields[] = {&p.firstName,
                                       &p.lastName,
                                       &p.middleName,
                                       &p.prefix,
                                       &p.suffix,
                                       &p.nickname,
                                       &p.firstNamePhonetic,
                                       &p.lastNamePhonetic,
                                       &p.middleNamePhonetic,
                                       &p.organization,
                                       &p.jobTitle,
                                       &p.department,
                                       &p.note};
    return fields[i];
}

// Thirteen keys; both loops below use this count to index the two tables together.
constexpr int kTextKeyCount = sizeof(kTextKeys) / sizeof(kTextKeys[0]);

json personToJson(const Person& person) {
    const Person& p = person;
    json j = json::object();
    j["recordID"] = p.recordID;
    for (int i = 0; i < kTextKeyCount; ++i) putOptional(j, kTextKeys[i], *textField(p, i));
    putOptional(j, "birthday", p.birthday);
    // Only these two kinds are written. personFromJson leaves the default kind for anything but
    // "organization".
    j["kind"] = p.kind == PersonKind::Organization ? "organization" : "person";
    // The image is stored as hex text, two characters per byte, and without image data the key is
    // absent.
    if (p.imageData) j["image"] = toHex(*p.imageData);
    auto text = [](const std::string& s) { return json(s); };
    j["phones"] = listToJson(p.phones, text);
    j["emails"] = listToJson(p.emails, text);
    j["urls"] = listToJson(p.urls, text);
    j["relatedNames"] = listToJson(p.relatedNames, text);
    j["dates"] = listToJson(p.dates, [](double d) { return json(d); });
    j["addresses"] = listToJson(p.addresses, addressToJson);
    j["instantMessages"] = listToJson(p.instantMessages, [](const InstantMessage& m) {
        return json{{"service", m.service}, {"username", m.username}};
    });
    j["socialProfiles"] = listToJson(p.socialProfiles, [](const SocialProfile& s) {
        return json{{"service", s.service}, {"username", s.username}, {"url", s.url}};
    });
    return j;
}

std::optional<Person> personFromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Person p;
    // A recordID that is missing or not an integer leaves the default, and load then decides
    // whether to replace it.
    if (auto it = j.find("recordID"); it != j.end() && it->is_number_integer()) p.recordID = it->get<int>();
    for (int i = 0; i < kTextKeyCount; ++i) getOptional(j, kTextKeys[i], *textField(p, i));
    getOptional(j, "birthday", p.birthday);
    if (getString(j, "kind") == "organization") p.kind = PersonKind::Organization;
    // Malformed hex yields no image rather than dropping the person.
    if (auto it = j.find("image"); it != j.end() && it->is_string()) p.imageData = fromHex(it->get<std::string>());
    auto text = [](const json& v) -> std::optional<std::string> {
        if (v.is_string()) return v.get<std::string>();
        return std::nullopt;
    };
    listFromJson(j, "phones", p.phones, text);
    listFromJson(j, "emails", p.emails, text);
    listFromJson(j, "urls", p.urls, text);
    listFromJson(j, "relatedNames", p.relatedNames, text);
    listFromJson(j, "dates", p.dates, [](const json& v) -> std::optional<double> {
        if (v.is_number()) return v.get<double>();
        return std::nullopt;
    });
    listFromJson(j, "addresses", p.addresses, [](const json& v) -> std::optional<PostalAddress> {
        if (v.is_object()) return addressFromJson(v);
        return std::nullopt;
    });
    listFromJson(j, "instantMessages", p.instantMessages, [](const json& v) -> std::optional<InstantMessage> {
        if (!v.is_object()) return std::nullopt;
        return InstantMessage{getString(v, "service"), getString(v, "username")};
    });
    listFromJson(j, "socialProfiles", p.socialProfiles, [](const json& v) -> std::optional<SocialProfile> {
        if (!v.is_object()) return std::nullopt;
        return SocialProfile{getString(v, "service"), getString(v, "username"), getString(v, "url")};
    });
    return p;
}

}  // namespace

AddressBook::AddressBook() : AddressBook(defaultFolder()) {}

AddressBook::AddressBook(std::filesystem::path folder) : folder_(std::move(folder)) {
    load();
}

std::filesystem::path AddressBook::filePath() const {
    return folder_ / kFileName;
}

void AddressBook::load() {
    people_.clear();
    nextRecordID_ = 1;
    dirty_ = false;
    loadFailed_ = false;
    json j;
    // A missing file gives an empty book. An unreadable file also gives an empty book but sets
    // loadFailed_, which save later hands to write.
    switch (read(filePath(), j)) {
    case ReadStatus::Missing: return;
    case ReadStatus::Unreadable: loadFailed_ = true; return;
    case ReadStatus::Ok: break;
    }
    if (auto it = j.find("nextRecordID"); it != j.end() && it->is_number_integer())
        nextRecordID_ = std::max(1, it->get<int>());
    auto it = j.find("people");
    if (it == j.end() || !it->is_array()) return;
    for (const auto& entry : *it) {
        auto person = personFromJson(entry);
        // Entries that are not JSON objects are dropped without notice.
        if (!person) continue;
        // An ID of 0 or less, or one taken by an earlier entry, gets nextRecordID_. That counter
        // always exceeds every ID loaded so far, so loaded IDs end up unique: entries with IDs 3,
        // 3 and 0 become 3, 4 and 5.
        if (person->recordID <= 0 || personWithRecordID(person->recordID)) person->recordID = nextRecordID_;
        nextRecordID_ = std::max(nextRecordID_, person->recordID + 1);
        people_.push_back(std::make_shared<Person>(std::move(*person)));
    }
}

bool AddressBook::addRecord(const std::shared_ptr<Person>& person) {
    if (!person) return false;
    // The same Person object cannot be added twice, but a different object with equal contents
    // can.
    if (std::find(people_.begin(), people_.end(), person) != people_.end()) return false;
    // Any recordID the person already had is replaced by the counter's next value.
    person->recordID = nextRecordID_++;
    people_.push_back(person);
    dirty_ = true;
    return true;
}

bool AddressBook::removeRecord(int recordID) {
    // Only the first match is removed; IDs are unique after load and addRecord, so there is at
    // most one.
    auto it = std::find_if(people_.begin(), people_.end(), [&](const auto& p) { return p->recordID == recordID; });
    if (it == people_.end()) return false;
    people_.erase(it);
    dirty_ = true;
    return true;
}

std::vector<std::shared_ptr<Person>> AddressBook::people() const {
    // The vector is copied, but its pointers share the Person objects, and editing one through
    // them does not set dirty_.
    return people_;
}

std::shared_ptr<Person> AddressBook::personWithRecordID(int recordID) const {
    for (const auto& p : people_)
        if (p->recordID == recordID) return p;
    return nullptr;
}

std::vector<std::shared_ptr<Person>> AddressBook::peopleWithName(std::string_view name) const {
    // An empty name matches everyone. Otherwise the test is a case-insensitive substring match on
    // compositeName: "ann" finds "Joanna Smith".
    if (name.empty()) return people_;
    std::string needle = platform::toLower(name);
    std::vector<std::shared_ptr<Person>> found;
    for (const auto& p : people_)
        if (platform::toLower(p->compositeName()).find(needle) != std::string::npos) found.push_back(p);
    return found;
}

bool AddressBook::save(std::string* error) {
    json list = json::array();
    for (const auto& p : people_) list.push_back(personToJson(*p));
    // The counter is saved with the people, so a reload resumes numbering from it rather than from
    // the highest remaining ID.
    json j{{"nextRecordID", nextRecordID_}, {"people", std::move(list)}};
    // loadFailed_ goes to write with the document. Only a successful write clears it and the dirty
    // mark, so a failed save leaves both as they were.
    if (!write(filePath(), j, loadFailed_, error)) return false;
    loadFailed_ = false;
    dirty_ = false;
    return true;
}

void AddressBook::revert() {
    // Unsaved changes are lost, and every field, loadFailed_ included, is rebuilt from the file.
    load();
}

}  // namespace platform::people
