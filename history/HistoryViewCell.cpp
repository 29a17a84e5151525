/*
 * Builds one history row in code and keeps its content where the row menu puts it. The constructor
 * lays out fixed frames for a 320-point row inside the content view, and autoresizing adjusts them
 * to the real width. create() then puts the rename field on the row itself, outside the content,
 * so it stays over the strip when the content slides. layoutSubviews and prepareForReuse work with
 * the row menu: the first keeps a nonzero content offset through the table's layout, and the
 * second puts everything back before the row shows another record.
 */
#include "history/HistoryViewCell.h"

#include "history/HistoryImages.h"
#include "platform/foundation/Localization.h"

namespace tesmora {

namespace ui = platform::ui;

// Fixed frames for a 320-point row; the flexible-width and left-margin masks adapt them to wider
// tables.
HistoryViewCell::HistoryViewCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setFrame({0, 0, 320, kRowHeight});
    const auto& content = contentView();
    content->setFrame({0, 0, 320, kRowHeight});
    content->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    content->setBackgroundColor(platform::Color::white());

    codeImage_ = std::make_shared<ui::ImageView>(platform::Rect{10, 14, 44, 44});
    typeLabel_ = std::make_shared<ui::Label>(platform::Rect{62, 6, 210, 22});
    typeLabel_->setFont(ui::Font::boldSystemFont(17));
    typeLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    codeLabel_ = std::make_shared<ui::Label>(platform::Rect{62, 28, 248, 20});
    codeLabel_->setFont(ui::Font::systemFont(14));
    codeLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    detailLabel_ = std::make_shared<ui::Label>(platform::Rect{62, 48, 248, 18});
    detailLabel_->setFont(ui::Font::systemFont(12));
    detailLabel_->setTextColor(platform::Color::gray());
    detailLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    iCloudImage_ = std::make_shared<ui::ImageView>(HistoryImages::imageNamed("iCloud"));
    iCloudImage_->setFrame({276, 8, 16, 16});
    iCloudImage_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    iCloudImage_->setAccessibilityLabel(platform::L("iCloud"));
    favoriteImage_ = std::make_shared<ui::ImageView>(HistoryImages::imageNamed("Favorite"));
    favoriteImage_->setFrame({296, 8, 16, 16});
    favoriteImage_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    favoriteImage_->setAccessibilityLabel(platform::L("Starred"));
    // The star is shown through alpha rather than hidden, so configureCell and
    // finishClosingSideSwipe can set or fade it between 0 and 1.
    favoriteImage_->setAlpha(0);
    typeField_ = std::make_shared<ui::TextField>(platform::Rect{20, 23, 280, 26});
    typeField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    typeField_->setFont(ui::Font::boldSystemFont(17));
    typeField_->setReturnKeyType(ui::ReturnKeyType::Done);
    typeField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    typeField_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // Invisible at alpha 0 until renaming fades it in.
    typeField_->setAlpha(0);

    // Only the content's parts are added here; the rename field goes on the row in create().
    for (const std::shared_ptr<ui::View>& v :
         {std::static_pointer_cast<ui::View>(codeImage_), std::static_pointer_cast<ui::View>(typeLabel_),
          std::static_pointer_cast<ui::View>(codeLabel_), std::static_pointer_cast<ui::View>(detailLabel_),
          std::static_pointer_cast<ui::View>(iCloudImage_), std::static_pointer_cast<ui::View>(favoriteImage_)})
        content->addSubview(v);
}

std::shared_ptr<HistoryViewCell> HistoryViewCell::create() {
    auto cell = std::make_shared<HistoryViewCell>();
    // The rename field lies on the row itself, over the menu strip that the content uncovers
    // (added once the row is owned, so that the field knows the row it is in).
    cell->addSubview(cell->typeField_);
    return cell;
}

void HistoryViewCell::layoutSubviews() {
    // The row's layout keeps the content where the row menu put it.
    const double x = mainView()->frame().x();
    TableViewCell::layoutSubviews();
    // Only an open menu's offset is restored. A row at 0 keeps what the base class laid out.
    if (x != 0) {
        auto f = mainView()->frame();
        f.origin.x = x;
        mainView()->setFrame(f);
    }
}

void HistoryViewCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // A reused row always starts with its content at 0, even if it left the screen with its menu
    // open.
    auto f = mainView()->frame();
    f.origin.x = 0;
    mainView()->setFrame(f);
    typeField_->setAlpha(0);
    // Drops the controller as delegate, so a reused row's field does not report into a menu that
    // opened for another record.
    typeField_->setDelegate(nullptr);
    setUserInteractionEnabled(true);
    setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    // Clears the weak link to the record; configureCell sets the next one.
    code_.reset();
}

}  // namespace tesmora
