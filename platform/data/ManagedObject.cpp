/*
 * Holds an object's values by the index its entity gives each key, counts live instances in a
 * process-wide atomic, and brackets each real value change with the context's will-change and
 * did-change calls.
 */
#include "platform/data/ManagedObject.h"

#include "platform/data/Context.h"

namespace platform::data {

std::atomic<size_t> ManagedObject::live_{0};

ManagedObject::ManagedObject() {
    ++live_;
}
ManagedObject::~ManagedObject() {
    --live_;
}

size_t ManagedObject::liveCount() {
    return live_.load();
}

const AttributeValue& ManagedObject::valueForKey(std::string_view key) const {
    // An unknown key, or no entity, answers one shared empty value.
    static const AttributeValue none;
    int index = entity_ ? entity_->indexOf(key) : -1;
    return index < 0 ? none : values_[size_t(index)];
}

void ManagedObject::setValueForKey(std::string_view key, AttributeValue value) {
    int index = entity_ ? entity_->indexOf(key) : -1;
    if (index >= 0) setValue(size_t(index), std::move(value));
}

void ManagedObject::setValue(size_t attributeIndex, AttributeValue value) {
    if (!entity_ || attributeIndex >= values_.size()) return;
    value = entity_->coerce(attributeIndex, std::move(value));
    // An equal value of the same kind is no change: nothing is notified or marked changed.
    if (values_[attributeIndex].index() == value.index() && valuesEqual(values_[attributeIndex], value)) return;
    // Will-change comes before the write, so observers can take the list as it was.
    if (context_) context_->objectWillChange(*this);
    values_[attributeIndex] = std::move(value);
    changedKeys_[attributeIndex] = true;
    if (context_) context_->objectDidChange(*this);
}

}  // namespace platform::data
