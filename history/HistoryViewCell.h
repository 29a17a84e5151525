#pragma once
// One row of the history list: the row's title (the code's own title or its localized kind),
// the summary, the kind, origin and age text, the tinted kind icon, the cloud and star marks, and
// the rename field that the row menu shows over the title. The row's visible content (mainView)
// is what the row menu slides aside.
#include <memory>
#include <string>

#include "core/Code.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace tesmora {

class HistoryViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "HistoryViewCell";
    static constexpr double kRowHeight = 72;

    // Rows are made with create().
    HistoryViewCell();
    static std::shared_ptr<HistoryViewCell> create();

    // The row's visible content (the cell's content view): the row menu slides it aside.
    const std::shared_ptr<platform::ui::View>& mainView() const { return contentView(); }
    const std::shared_ptr<platform::ui::Label>& typeLabel() const { return typeLabel_; }
    const std::shared_ptr<platform::ui::Label>& codeLabel() const { return codeLabel_; }
    const std::shared_ptr<platform::ui::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<platform::ui::ImageView>& codeImage() const { return codeImage_; }
    const std::shared_ptr<platform::ui::ImageView>& iCloudImage() const { return iCloudImage_; }
    const std::shared_ptr<platform::ui::ImageView>& favoriteImage() const { return favoriteImage_; }
    // The rename field: on the row itself (not in mainView), so that it shows over the uncovered
    // menu strip; invisible (alpha 0) outside renaming.
    const std::shared_ptr<platform::ui::TextField>& typeField() const { return typeField_; }

    // The record the row shows (not owned: the list keeps its records).
    std::shared_ptr<Code> code() const { return code_.lock(); }
    void setCode(const std::shared_ptr<Code>& code) { code_ = code; }

    // The content back in place, the rename field hidden, touches taken again.
    void prepareForReuse() override;
    void layoutSubviews() override;
    std::string className() const override { return "HistoryViewCell"; }

private:
    std::shared_ptr<platform::ui::Label> typeLabel_;
    std::shared_ptr<platform::ui::Label> codeLabel_;
    std::shared_ptr<platform::ui::Label> detailLabel_;
    std::shared_ptr<platform::ui::ImageView> codeImage_;
    std::shared_ptr<platform::ui::ImageView> iCloudImage_;
    std::shared_ptr<platform::ui::ImageView> favoriteImage_;
    std::shared_ptr<platform::ui::TextField> typeField_;
    std::weak_ptr<Code> code_;
};

}  // namespace tesmora
