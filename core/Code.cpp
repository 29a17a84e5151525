/*
 * Defines the store's "Code" entity and its model, and reads and writes the record's attributes
 * through typed accessors. The entity and the model are each built once, on first call, and then
 * shared. Getters turn the stored AttributeValue into an optional. Setters store an empty
 * AttributeValue for an absent value. awakeFromInsert fills in the defaults of a newly inserted
 * code.
 */
#include "core/Code.h"

#include "platform/foundation/Date.h"

namespace tesmora {

using namespace platform::data;

std::shared_ptr<const EntityDescription> Code::entityDescription() {
    // The attributes' order must follow the Attribute enum, because the accessors address values
    // by position: Time is 4, the fifth entry here. Reordering the list without the enum would
    // make every accessor read the wrong field.
    static const auto entity =
        std::make_shared<const EntityDescription>(kEntityName,
                                                  std::vector<AttributeDescription>{
                                                      {.name = "rawData", .searchable = true},
                                                      {.name = "codeType", .indexed = true},
                                                      {.name = "summary", .searchable = true},
                                                      {.name = "userSummary", .searchable = true},
                                                      {"time", AttributeType::Double, true},
                                                      {"scanned", AttributeType::Boolean},
                                                      {"starred", AttributeType::Boolean},
                                                      {"iCloud", AttributeType::Boolean},
                                                  },
                                                  [] { return std::make_shared<Code>(); });
    return entity;
}

std::shared_ptr<const ManagedObjectModel> Code::model() {
    static const auto model = std::make_shared<const ManagedObjectModel>(
        std::vector<std::shared_ptr<const EntityDescription>>{entityDescription()}, 2);
    return model;
}

std::optional<double> Code::time() const {
    return doubleValue(value(Time));
}

void Code::setTime(std::optional<double> v) {
    // An absent value is stored as an empty AttributeValue, so setTime(std::nullopt) clears the
    // attribute instead of keeping the old time.
    setValue(Time, v ? AttributeValue(*v) : AttributeValue());
}

std::optional<std::string> Code::text(Attribute a) const {
    return stringValue(value(a));
}

void Code::setText(Attribute a, std::optional<std::string> v) {
    setValue(a, v ? AttributeValue(std::move(*v)) : AttributeValue());
}

std::optional<bool> Code::flag(Attribute a) const {
    return boolValue(value(a));
}

void Code::setFlag(Attribute a, std::optional<bool> v) {
    setValue(a, v ? AttributeValue(*v) : AttributeValue());
}

void Code::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    // The model's defaults: not starred, no title of the user's own.
    setStarred(false);
    setUserSummary(std::string());
    setTime(platform::nowSeconds());
}

}  // namespace tesmora
