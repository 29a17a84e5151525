#pragma once
// The object model: entities with their attributes, and a version number that the store
// file records so that it can be brought up to date (lightweight migration).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/AttributeValue.h"

namespace platform::data {

class ManagedObject;

enum class AttributeType { String, Double, Integer, Boolean };

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    bool indexed = false;  // the store keeps an index on it (sort keys)
    // Text the user searches: the store keeps a folded copy of it (case- and diacritic-
    // insensitive) and a full-text index over the copies, which answer "contains[cd]" tests.
    bool searchable = false;
};

class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;
    EntityDescription(std::string name, std::vector<AttributeDescription> attributes, Factory factory = {});

    const std::string& name() const { return name_; }
    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    // Index of an attribute, or -1.
    int indexOf(std::string_view attributeName) const;
    bool hasSearchableAttributes() const;
    std::shared_ptr<ManagedObject> makeObject() const;
    // The value as the attribute's type stores it (true -> 1 for numbers, numbers -> bool ...).
    AttributeValue coerce(size_t index, AttributeValue value) const;

private:
    std::string name_;
    std::vector<AttributeDescription> attributes_;
    Factory factory_;
};

class ManagedObjectModel {
public:
    ManagedObjectModel(std::vector<std::shared_ptr<const EntityDescription>> entities, int version);
    const std::vector<std::shared_ptr<const EntityDescription>>& entities() const { return entities_; }
    std::shared_ptr<const EntityDescription> entity(std::string_view name) const;
    int version() const { return version_; }

private:
    std::vector<std::shared_ptr<const EntityDescription>> entities_;
    int version_;
};

}  // namespace platform::data
