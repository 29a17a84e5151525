#pragma once
// The rows of the settings screens and their value-list screen.
//
//   SettingsToggleCell      a switch named after the row's title
//   SettingsTextFieldCell   the title and a left-aligned field whose return key says "Done"
//   SettingsSliderCell      a slider between its minimum and maximum pictures
//   SettingsTitleValueCell  the title and the value (Value1 style)
// Each control carries its row's key.
//
// SettingsValueListViewController lists the titles of a multi-value row with the current one
// checked; a new choice is stored at once, written out and announced.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"

namespace tesmora {

class SettingsToggleCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PSToggleSwitchSpecifier";
    SettingsToggleCell();
    const std::shared_ptr<platform::ui::Switch>& toggle() const { return toggle_; }
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    std::string className() const override { return "SettingsToggleCell"; }

private:
    std::shared_ptr<platform::ui::Switch> toggle_;
    std::string key_;
};

class SettingsTextFieldCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PSTextFieldSpecifier";
    SettingsTextFieldCell();
    const std::shared_ptr<platform::ui::TextField>& textField() const { return textField_; }
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    void layoutSubviews() override;
    std::string className() const override { return "SettingsTextFieldCell"; }

private:
    std::shared_ptr<platform::ui::TextField> textField_;
    std::string key_;
};

class SettingsSliderCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PSSliderSpecifier";
    SettingsSliderCell();
    const std::shared_ptr<platform::ui::Slider>& slider() const { return slider_; }
    const std::shared_ptr<platform::ui::ImageView>& minimumImage() const { return minImage_; }
    const std::shared_ptr<platform::ui::ImageView>& maximumImage() const { return maxImage_; }
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    void layoutSubviews() override;
    std::string className() const override { return "SettingsSliderCell"; }

private:
    std::shared_ptr<platform::ui::Slider> slider_;
    std::shared_ptr<platform::ui::ImageView> minImage_, maxImage_;
    std::string key_;
};

class SettingsTitleValueCell : public platform::ui::TableViewCell {
public:
    explicit SettingsTitleValueCell(std::string reuseIdentifier)
        : TableViewCell(platform::ui::TableViewCellStyle::Value1, std::move(reuseIdentifier)) {}
    std::string className() const override { return "SettingsTitleValueCell"; }
};

class SettingsValueListViewController : public platform::ui::TableViewController {
public:
    SettingsValueListViewController();
    // The row's entry, the schema it comes from and the store it writes.
    void setCurrentSpecifier(const SettingsSpecifier& entry);
    void setSettingsReader(std::shared_ptr<const SettingsSchemaReader> reader) { reader_ = std::move(reader); }
    void setSettingsStore(std::shared_ptr<SettingsStore> store) { store_ = std::move(store); }
    const SettingsSpecifier& currentSpecifier() const { return entry_; }

    void viewWillAppear(bool animated) override;
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    std::string className() const override { return "SettingsValueListViewController"; }

private:
    SettingsSpecifier entry_;
    std::shared_ptr<const SettingsSchemaReader> reader_;
    std::shared_ptr<SettingsStore> store_;
};

}  // namespace tesmora
