#pragma once
// The stored code: the store's one entity "Code".
#include <memory>
#include <optional>
#include <string>

#include "platform/data/ManagedObject.h"
#include "platform/data/Model.h"

namespace tesmora {

class Code : public platform::data::ManagedObject {
public:
    // Attribute positions in the entity.
    enum Attribute : size_t { RawData, CodeType, Summary, UserSummary, Time, Scanned, Starred, ICloud };

    static constexpr const char* kEntityName = "Code";
    static std::shared_ptr<const platform::data::EntityDescription> entityDescription();
    // The model of the store (entity "Code"), versioned for lightweight migration.
    static std::shared_ptr<const platform::data::ManagedObjectModel> model();

    // The record as a Code (null for anything else), e.g. a list's object.
    static std::shared_ptr<Code> from(const std::shared_ptr<platform::data::ManagedObject>& object) {
        return std::dynamic_pointer_cast<Code>(object);
    }

    std::optional<std::string> rawData() const { return text(RawData); }
    void setRawData(std::optional<std::string> v) { setText(RawData, std::move(v)); }
    std::optional<std::string> codeType() const { return text(CodeType); }
    void setCodeType(std::optional<std::string> v) { setText(CodeType, std::move(v)); }
    std::optional<std::string> summary() const { return text(Summary); }
    void setSummary(std::optional<std::string> v) { setText(Summary, std::move(v)); }
    std::optional<std::string> userSummary() const { return text(UserSummary); }
    void setUserSummary(std::optional<std::string> v) { setText(UserSummary, std::move(v)); }
    std::optional<double> time() const;
    void setTime(std::optional<double> v);
    std::optional<bool> scanned() const { return flag(Scanned); }
    void setScanned(std::optional<bool> v) { setFlag(Scanned, v); }
    std::optional<bool> starred() const { return flag(Starred); }
    void setStarred(std::optional<bool> v) { setFlag(Starred, v); }
    std::optional<bool> iCloud() const { return flag(ICloud); }
    void setICloud(std::optional<bool> v) { setFlag(ICloud, v); }

    // Lets the base run, applies the defaults (not starred, empty own title), then stamps
    // `time` with the current time (seconds since 1970).
    void awakeFromInsert() override;

private:
    std::optional<std::string> text(Attribute a) const;
    void setText(Attribute a, std::optional<std::string> v);
    std::optional<bool> flag(Attribute a) const;
    void setFlag(Attribute a, std::optional<bool> v);
};

}  // namespace tesmora
