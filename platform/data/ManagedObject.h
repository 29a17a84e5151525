#pragma once
// A record of an entity, registered in at most one context. Values live in the object;
// changes are kept by the context until it saves.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/data/AttributeValue.h"
#include "platform/data/Model.h"

namespace platform::data {

class Context;

// Positive: the row's id in the store. Negative: a temporary id of an unsaved insert, replaced
// by the permanent one when the insert is saved. 0: none.
using ObjectID = int64_t;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject();
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    ObjectID objectID() const { return id_; }
    bool hasTemporaryID() const { return id_ < 0; }
    Context* managedObjectContext() const { return context_; }

    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    bool isUpdated() const { return updated_; }
    bool hasChanges() const { return inserted_ || deleted_ || updated_; }

    const AttributeValue& valueForKey(std::string_view key) const;
    void setValueForKey(std::string_view key, AttributeValue value);
    const AttributeValue& value(size_t attributeIndex) const { return values_.at(attributeIndex); }
    void setValue(size_t attributeIndex, AttributeValue value);
    const std::vector<AttributeValue>& values() const { return values_; }
    // Whether the attribute's value changed since the last save.
    bool hasChangedValue(size_t attributeIndex) const {
        return attributeIndex < changedKeys_.size() && changedKeys_[attributeIndex];
    }

    // Called once when the object is inserted into a context, and after it is read from a store.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}

    // Number of objects alive in the process (for checks that lists page their records).
    static size_t liveCount();

private:
    friend class Context;
    std::shared_ptr<const EntityDescription> entity_;
    ObjectID id_ = 0;
    Context* context_ = nullptr;
    std::vector<AttributeValue> values_;
    std::vector<bool> changedKeys_;  // keys changed since the last save (merges keep them)
    bool inserted_ = false;
    bool deleted_ = false;
    bool updated_ = false;
    uint64_t insertOrder_ = 0;

    static std::atomic<size_t> live_;
};

}  // namespace platform::data
