#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Predicate.h"

namespace platform::data {

struct SortDescriptor {
    std::string key;
    bool ascending = true;
};

struct FetchRequest {
    std::string entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    size_t fetchLimit = 0;  // 0: no limit
    size_t fetchOffset = 0;
    size_t fetchBatchSize = 0;  // page size of lists built on the request; 0: the default

    FetchRequest() = default;
    explicit FetchRequest(std::string entity) : entityName(std::move(entity)) {}
};

}  // namespace platform::data
