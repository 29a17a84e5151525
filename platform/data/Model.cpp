/*
 * Looks up attributes and entities by name, makes an entity's objects, and converts values to an
 * attribute's declared type. Lookups scan in order and return the first match. Predicates call
 * coerce before comparing a value or binding it as an SQL parameter.
 */
#include "platform/data/Model.h"

#include <cmath>

#include "platform/data/ManagedObject.h"

namespace platform::data {

EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes, Factory factory)
    : name_(std::move(name)), attributes_(std::move(attributes)), factory_(std::move(factory)) {}

// If two attributes share a name, only the first is ever found.
int EntityDescription::indexOf(std::string_view attributeName) const {
    for (size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i].name == attributeName) return int(i);
    return -1;
}

bool EntityDescription::hasSearchableAttributes() const {
    for (const auto& a : attributes_)
        if (a.searchable) return true;
    return false;
}

// Without a factory, a plain ManagedObject is made.
std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    if (factory_) return factory_();
    return std::make_shared<ManagedObject>();
}

AttributeValue EntityDescription::coerce(size_t index, AttributeValue value) const {
    // Null values, and indexes past the attribute list, pass through unchanged.
    if (isNull(value) || index >= attributes_.size()) return value;
    switch (attributes_[index].type) {
    case AttributeType::String: return value;
    case AttributeType::Double:
        if (isNumber(value)) return numberOf(value);
        return value;
    case AttributeType::Integer:
        if (isNumber(value)) {
            // An int64 is returned as is, so it keeps full precision instead of going through a
            // double.
            if (auto i = std::get_if<int64_t>(&value)) return *i;
            // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            return int64_t(std::llround(numberOf(value)));
        }
        return value;
    case AttributeType::Boolean:
        // Any nonzero number becomes true, so 0.5 becomes true.
        if (isNumber(value)) return numberOf(value) != 0.0;
        return value;
    }
    return value;
}

ManagedObjectModel::ManagedObjectModel(std::vector<std::shared_ptr<const EntityDescription>> entities, int version)
    : entities_(std::move(entities)), version_(version) {}

// Returns nullptr when no entity has the name.
std::shared_ptr<const EntityDescription> ManagedObjectModel::entity(std::string_view name) const {
    for (const auto& e : entities_)
        if (e->name() == name) return e;
    return nullptr;
}

}  // namespace platform::data
