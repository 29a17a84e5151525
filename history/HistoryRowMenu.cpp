// The row menu of the history list: a sideways swipe slides a row's content aside and uncovers
// the strip of buttons behind it (rename, star, show as QR code on the phone, delete); closing
// slides the content back with a short bounce and stores the row's own title and its star.
#include "history/HistoryImages.h"
#include "history/HistoryViewController.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// The name the driver and assistive technology give a menu button.
std::string accessibleName(HistoryViewController::MenuButton action) {
    // Each of the four menu actions gets its own localized word, which setupSideSwipeView gives
    // the matching button as its accessibility label.
    switch (action) {
    case HistoryViewController::MenuButton::Rename: return L("Rename");
    case HistoryViewController::MenuButton::Star: return L("Star");
    case HistoryViewController::MenuButton::DisplayQRCode: return L("Display QR Code");
    case HistoryViewController::MenuButton::Delete: return L("Delete");
    }
    // Reached only for a value outside the four cases above; such a button gets an empty label.
    return "";
}

// Moves the content sideways to x, keeping its width and height and forcing y to 0. The opening
// slide and each step of the closing bounce go through here. Called inside an animation block, the
// move is animated.
void moveContentTo(const std::shared_ptr<ui::View>& content, double x) {
    auto f = content->frame();
    content->setFrame({x, 0, f.width(), f.height()});
}

}  // namespace

// Walks up the superview chain from the row and returns the first ancestor that is a table view.
// This serves the main list and the search results table alike. It gives null for a row that is
// not in any table.
std::shared_ptr<ui::TableView> HistoryViewController::tableOfCell(const HistoryViewCell& cell) const {
    for (auto v = cell.superview(); v; v = v->superview())
        if (auto table = std::dynamic_pointer_cast<ui::TableView>(v)) return table;
    return nullptr;
}

// The row's weak record comes first. Only when it has expired is the record read again from the
// row's current index path through recordAt. A row that is no longer in a table, or no longer at
// any index path, gives null.
std::shared_ptr<Code> HistoryViewController::recordOfCell(const HistoryViewCell& cell) const {
    if (auto code = cell.code()) return code;
    // The list let the record go meanwhile: read it again at the row's place.
    auto table = tableOfCell(cell);
    if (!table) return nullptr;
    auto ip = table->indexPathForCell(cell);
    return ip ? recordAt(*table, *ip) : nullptr;
}

bool HistoryViewController::cellShowsRecord(const HistoryViewCell& cell, const std::shared_ptr<Code>& code) const {
    // By the record's id: the list may have let the object the row was filled with go and loaded
    // the record again.
    auto shown = code ? recordOfCell(cell) : nullptr;
    // Either side being null gives false. A reused row that now holds another record has a
    // different id, so it also gives false.
    return shown && shown->objectID() == code->objectID();
}

// ---------------------------------------------------------------------------------------------
// Preparing

void HistoryViewController::initGestureRecognizers() {
    // Weak, because the recognizers are kept by this controller and attached to its tables: a
    // strong capture would keep the controller alive through its own members.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Makes one recognizer for one direction. The search flag is bound into its action, so
    // swipeGestureFired learns which table the swipe was on without asking the recognizer.
    auto make = [&weak](ui::SwipeDirection direction, bool search) {
        auto g = std::make_shared<ui::SwipeGestureRecognizer>([weak, search](ui::GestureRecognizer& r) {
            if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock()))
                self->swipeGestureFired(r, search);
        });
        g->setDirection(direction);
        return g;
    };
    // Two pairs. The main pair stays with the main list. The search pair is added and removed as
    // the search table comes and goes (searchDisplayControllerWillBeginSearch,
    // willUnloadSearchResultsTableView).
    mainRightSwipeGestureRecognizer_ = make(ui::SwipeDirection::Right, false);
    mainLeftSwipeGestureRecognizer_ = make(ui::SwipeDirection::Left, false);
    searchRightSwipeGestureRecognizer_ = make(ui::SwipeDirection::Right, true);
    searchLeftSwipeGestureRecognizer_ = make(ui::SwipeDirection::Left, true);
    // Only the main table exists at this point, so only the main pair is attached now; the search
    // pair waits for the search table.
    if (tableView_) addGestureRecognizersToTableView(*tableView_);
}

// Builds the strip behind a row once per view load: a textured background, an inner-shadow image
// over its whole bounds, and one button per buttonData_ entry from left to right. viewDidLoad
// fills buttonData_ and clears buttons_ before calling this. The order of the entries is therefore
// the order on screen, and also the index touchUpInsideAction reads back.
void HistoryViewController::setupSideSwipeView() {
    sideSwipeView_->setBackgroundColor(platform::Color::scrollViewTexturedBackground());
    auto shadow = std::make_shared<ui::ImageView>(HistoryImages::imageNamed("inner-shadow"));
    shadow->setFrame(sideSwipeView_->bounds());
    shadow->setAlpha(0.6);
    shadow->setAutoresizingMask(ui::Autoresizing::FlexibleSize | ui::Autoresizing::FlexibleAllMargins);
    sideSwipeView_->addSubview(shadow);

    // The distance between button origins is the 47-point button width plus a gap, and the gap is
    // wider on the tablet. With four phone buttons starting at x = 21, the buttons sit at 21, 101,
    // 181 and 261.
    const double step = isIPad_ ? 47 + 72 : 47 + 33;
    // Places the 46-point buttons near the strip's vertical middle. For the 72-point strip made in
    // viewDidLoad, y = 36 - 21 = 15.
    const double y = sideSwipeView_->bounds().center().y - 21;
    double x = 21;
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (const auto& data : buttonData_) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, platform::Rect{x, y, 47, 46});
        button->setAutoresizingMask(ui::Autoresizing::FlexibleAllMargins);
        button->setImage(HistoryImages::imageNamed(data.image), ui::ControlState::Normal);
        button->setAccessibilityLabel(accessibleName(data.action));
        // The action holds the button only weakly, so the closure given to the button does not
        // keep that button alive.
        std::weak_ptr<ui::Button> weakButton = button;
        button->addTarget(
            [weak, weakButton] {
                auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
                if (auto b = weakButton.lock(); self && b) self->touchUpInsideAction(b);
            },
            ui::ControlEvent::TouchUpInside);
        // buttons_ and buttonData_ stay index-aligned: a pressed button's position in buttons_ is
        // its entry's position in buttonData_.
        buttons_.push_back(button);
        sideSwipeView_->addSubview(button);
        x += step;
    }
}

// The pair is chosen by the table's identity: the main table gets the main pair and any other
// table gets the search pair. A recognizer already attached is not added again, so repeated calls
// do not stack duplicates. Such calls come when renaming ends and at every search start.
void HistoryViewController::addGestureRecognizersToTableView(ui::TableView& tableView) {
    const bool main = &tableView == tableView_.get();
    for (const auto& g : main ? std::vector{mainRightSwipeGestureRecognizer_, mainLeftSwipeGestureRecognizer_}
                              : std::vector{searchRightSwipeGestureRecognizer_, searchLeftSwipeGestureRecognizer_}) {
        // A pair that has not been made yet (before initGestureRecognizers) is skipped.
        if (!g) continue;
        const auto& attached = tableView.gestureRecognizers();
        if (std::find(attached.begin(), attached.end(), g) == attached.end()) tableView.addGestureRecognizer(g);
    }
}

// Takes the table's pair off. This happens while the rename field is being typed in and when the
// search table is unloaded.
void HistoryViewController::removeGestureRecognizersFromTableView(ui::TableView& tableView) {
    const bool main = &tableView == tableView_.get();
    for (const auto& g : main ? std::vector{mainRightSwipeGestureRecognizer_, mainLeftSwipeGestureRecognizer_}
                              : std::vector{searchRightSwipeGestureRecognizer_, searchLeftSwipeGestureRecognizer_})
        if (g) tableView.removeGestureRecognizer(g);
}

// ---------------------------------------------------------------------------------------------
// Swiping and opening

void HistoryViewController::swipeGestureFired(ui::GestureRecognizer& recognizer, bool isSearchView) {
    // The table comes from the flag bound into the recognizer, not from the recognizer's own view.
    auto table = isSearchView ? searchResultsTable() : tableView_;
    // No menu opens while the table is in its own editing mode, and none behind the long-operation
    // overlay.
    if (!table || table->isEditing() || busy_) return;
    // Only swipe recognizers carry a direction; any other recognizer is ignored.
    auto* swipeRecognizer = dynamic_cast<ui::SwipeGestureRecognizer*>(&recognizer);
    if (!swipeRecognizer) return;
    swipe(recognizer, swipeRecognizer->direction(), isSearchView);
}

void HistoryViewController::swipe(ui::GestureRecognizer& recognizer, ui::SwipeDirection direction, bool isSearchView) {
    // Only the recognized state acts, so one gesture opens or closes at most once.
    if (recognizer.state() != ui::kGestureRecognized) return;
    // Keeps the controller alive through the closing and opening below, whose steps may call back
    // into it.
    auto keep = shared_from_this();
    auto table = isSearchView ? searchResultsTable() : tableView_;
    if (!table) return;
    // The touch point decides the row. A swipe over the header, or over the empty space below the
    // rows, finds none.
    auto ip = table->indexPathForRowAtPoint(recognizer.locationInView(table.get()));
    if (!ip) return;
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(table->cellForRowAtIndexPath(*ip));
    if (!cell) return;
    // The content is off 0 only on the row whose menu is open: HistoryViewCell keeps that offset
    // through layout and clears it on reuse.
    if (cell->mainView()->frame().x() != 0) {
        // This row's menu is open: the swipe closes it.
        removeSideSwipeView(true);
        return;
    }
    // Any other open menu closes at once before a new one opens, so at most one row has a menu.
    removeSideSwipeView(false);
    // removeSideSwipeView returns early while an animation runs, leaving sideSwipeCell_ set. In
    // that case no new menu opens. After an unanimated close has finished, sideSwipeCell_ is null,
    // so the swiped row differs from it.
    if (cell != sideSwipeCell_ && !animatingSideSwipe_) addSwipeViewTo(cell, direction);
}

// Opens the menu on one row. It puts the strip at the row's frame beneath the row, and records the
// row, its rename field, its record and the direction. Then it slides the row's content one full
// width in the swipe direction to uncover the buttons.
void HistoryViewController::addSwipeViewTo(const std::shared_ptr<HistoryViewCell>& cell, ui::SwipeDirection direction) {
    auto table = cell ? tableOfCell(*cell) : nullptr;
    if (!table || !sideSwipeView_) return;
    // Clears the row's background so the strip beneath shows through once the content has moved.
    cell->setBackgroundColor(platform::Color::clear());
    // Touches on the row are off while the menu is open, since the buttons are on the strip under
    // it. textFieldShouldBeginEditing and removeSideSwipeView turn them back on.
    cell->setUserInteractionEnabled(false);
    if (auto ip = table->indexPathForCell(*cell))
        table->scrollToRowAtIndexPath(*ip, ui::TableViewScrollPosition::None, true);
    // The strip is a subview of the table, so it takes the row's frame in the table's coordinates.
    sideSwipeView_->setFrame(cell->frame());
    sideSwipeTextField_ = cell->typeField();
    // With the controller as its delegate, the rename field's begin and end of editing reach the
    // handlers at the end of this file. prepareForReuse sets the delegate back to null.
    sideSwipeTextField_->setDelegate(sharedAs<ui::TextFieldDelegate>());
    // The strip goes below the row, so the sliding content uncovers it. The rename field lies on
    // the row above the content and therefore stays over the strip.
    table->insertSubviewBelow(sideSwipeView_, cell);
    sideSwipeCell_ = cell;
    // The record the menu works on, kept from now on: the list may reuse the row for another
    // record before the menu has closed (a scroll, another row selected or swiped).
    sideSwipeCode_ = recordOfCell(*cell);
    // Kept so the closing bounce can move its overshoots to the side it would otherwise leave
    // from.
    sideSwipeDirection_ = direction;
    sideSwipeView_->setFrame(cell->frame());

    // Blocks any other opening or closing until the slide ends; swipe and removeSideSwipeView both
    // check this flag.
    animatingSideSwipe_ = true;
    const double width = cell->frame().width();
    // A right swipe moves the content to +width and a left swipe to -width. On a 320-point row
    // that is 320 or -320.
    const double x = direction == ui::SwipeDirection::Right ? width : -width;
    auto content = cell->mainView();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // A 0.2-second slide. The row is captured strongly so the completion can still restyle it,
    // even if the table has let it go.
    ui::View::animate(
        0.2, 0, ui::AnimationOption::AllowUserInteraction, [content, x] { moveContentTo(content, x); },
        [weak, cell](bool) {
            auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
            if (!self) return;
            self->animatingSideSwipe_ = false;
            // No grey highlight while the menu is open; removeSideSwipeView puts the grey back.
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            // The first menu of the screen closes by itself (the demonstration).
            if (!self->demoSwipeAnimationDone_) self->removeSideSwipeView(true);
        });
}

// ---------------------------------------------------------------------------------------------
// Buttons

void HistoryViewController::touchUpInsideAction(const std::shared_ptr<ui::Button>& button) {
    auto keep = shared_from_this();
    // The pressed button is identified by its place in buttons_, which follows buttonData_'s order
    // from setupSideSwipeView.
    auto it = std::find(buttons_.begin(), buttons_.end(), button);
    auto cell = sideSwipeCell_;
    // A press from an unknown button, or one arriving after the menu has closed, does nothing.
    if (it == buttons_.end() || !cell) return;
    const auto action = buttonData_[static_cast<std::size_t>(it - buttons_.begin())].action;
    // This is the record kept when the menu opened, not the row's current one, so a row reused
    // meanwhile is never acted on.
    auto code = sideSwipeCode_;
    switch (action) {
    case MenuButton::Rename: {
        auto field = sideSwipeTextField_;
        if (!field) return;
        // A copy of the button list for the animation block, which runs after this call returns.
        auto buttons = buttons_;
        std::weak_ptr<ViewController> weak = weak_from_this();
        ui::View::animate(
            0.2, 0, ui::AnimationOption::AllowUserInteraction,
            [field, buttons] {
                // Renaming fades the field in over the strip and every button out.
                // finishClosingSideSwipe brings the buttons back to full alpha.
                field->setAlpha(1.0);
                for (const auto& b : buttons) b->setAlpha(0);
            },
            [weak, field](bool) {
                auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
                // Only while the menu it belongs to is still open.
                if (self && self->sideSwipeTextField_ == field) field->becomeFirstResponder();
            });
        break;
    }
    case MenuButton::Star:
        // Only a flag here. finishClosingSideSwipe flips the star on the kept record once the menu
        // has closed.
        favoriteStatusChanged_ = true;
        removeSideSwipeView(true);
        break;
    case MenuButton::DisplayQRCode:
        // Shows the kept record. Only the phone's buttonData_ includes this button.
        displayQRCodeIPhone(code);
        removeSideSwipeView(true);
        break;
    case MenuButton::Delete:
        // Closes at once, without the bounce, before the record goes. The list's change reports
        // then remove the row.
        removeSideSwipeView(false);
        // With no record or no store context, the menu only closes.
        if (auto context = contextIfAny(); code && context) {
            context->deleteObject(code);
            saveContext();
        }
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void HistoryViewController::removeSideSwipeView(bool animated) {
    // Does nothing when no menu is open, while an opening or a bounce runs, or when a closing is
    // already under way further up this call chain.
    if (!sideSwipeCell_ || animatingSideSwipe_ || closingSideSwipe_) return;
    auto keep = shared_from_this();
    // The rename field's end of editing below asks for a closing too: this one is enough.
    closingSideSwipe_ = true;
    // Local copies, because finishClosingSideSwipe clears the members and must still reach this
    // row, field and record.
    auto cell = sideSwipeCell_;
    auto field = sideSwipeTextField_;
    auto code = sideSwipeCode_;
    // The row may show another record by now: then only the record changes, and the row that
    // shows it is filled again through the list's change reports.
    const bool rowShowsRecord = cellShowsRecord(*cell, code);
    // Gives the row its touches and its grey selection back, undoing addSwipeViewTo and its
    // completion.
    cell->setUserInteractionEnabled(true);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    // The first closing, of the menu that opened by itself, waits 0.15 seconds so the open menu
    // can be seen. Later closings start at once, since the demonstration now counts as done.
    const double delay = demoSwipeAnimationDone_ ? 0 : 0.15;
    demoSwipeAnimationDone_ = true;

    // The own title typed (or kept) in the rename field; a field the list has meanwhile filled for
    // another record says nothing about this one.
    std::optional<std::string> name;
    if (field) {
        // The title is taken only while the row still shows the kept record. Text trimmed to empty
        // shows the localized kind and clears the field; other text, such as "  Home  " trimmed to
        // "Home", becomes the label and the field text. name stays set even when empty, so
        // finishClosingSideSwipe stores an empty own title in that case.
        if (rowShowsRecord) {
            name = platform::trimWhitespaceAndNewlines(field->text());
            if (name->empty()) {
                cell->typeLabel()->setText(L(code->codeType().value_or("")));
                field->setText("");
            } else {
                cell->typeLabel()->setText(*name);
                field->setText(*name);
            }
        }
        // Resigning fires textFieldDidEndEditing, which calls this method again. The
        // closingSideSwipe_ flag set above makes that nested call return at once.
        if (field->isFirstResponder()) field->resignFirstResponder();
    }

    // The unanimated path finishes before returning, so both flags are clear when the caller
    // continues.
    if (!animated) {
        finishClosingSideSwipe(cell, field, code, name, false);
        closingSideSwipe_ = false;
        return;
    }

    // Stays set for the whole bounce and is cleared by finishClosingSideSwipe at the end of the
    // last step.
    animatingSideSwipe_ = true;
    const bool right = sideSwipeDirection_ == ui::SwipeDirection::Right;
    auto content = cell->mainView();
    std::weak_ptr<ViewController> weak = weak_from_this();
    const unsigned interaction = ui::AnimationOption::AllowUserInteraction;
    const unsigned layout = ui::AnimationOption::LayoutSubviews;
    // The last completion passes on the copies taken at the start, not the members, which a newer
    // menu may have replaced.
    auto finish = [weak, cell, field, code, name](bool) {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock()))
            self->finishClosingSideSwipe(cell, field, code, name, true);
    };
    // The steps are written from the last back to the first, so that each step can capture the one
    // that follows it.
    auto step4 = [content, layout, finish](bool) {
        ui::View::animate(
            0.15, 0, layout, [content] { moveContentTo(content, 0); }, finish);
    };
    auto step3 = [content, right, interaction, step4](bool) {
        ui::View::animate(
            0.15, 0, interaction, [content, right] { moveContentTo(content, right ? -10 : 10); }, step4);
    };
    auto step2 = [content, layout, step3](bool) {
        ui::View::animate(
            0.2, 0, layout, [content] { moveContentTo(content, 0); }, step3);
    };
    // Starts the bounce. After a right swipe the content goes from +width to -100, back to 0, to
    // -10 and to 0, in 0.2, 0.2, 0.15 and 0.15 seconds after the delay. A left swipe mirrors the
    // signs.
    ui::View::animate(
        0.2, delay, interaction, [content, right] { moveContentTo(content, right ? -100 : 100); }, step2);
    // Cleared as soon as the chain has started; animatingSideSwipe_ keeps other closings out until
    // the chain ends.
    closingSideSwipe_ = false;
}

// The last part of every closing, run at once or at the end of the bounce. It hides the field and
// takes the strip off the table. It applies a pending star and the typed title to the record while
// that record still lives. It makes the buttons visible again, clears the menu's state, and saves.
void HistoryViewController::finishClosingSideSwipe(const std::shared_ptr<HistoryViewCell>& cell,
                                                   const std::shared_ptr<ui::TextField>& field,
                                                   const std::shared_ptr<Code>& code,
                                                   const std::optional<std::string>& name, bool animated) {
    auto keep = shared_from_this();
    if (field) field->setAlpha(0);
    if (sideSwipeView_) sideSwipeView_->removeFromSuperview();
    // After the bounce the content is already at 0; the unanimated path moves it back here.
    if (!animated) moveContentTo(cell->mainView(), 0);
    // A record deleted meanwhile (another device's deletion imported) takes nothing.
    const bool live = code && code->managedObjectContext() && !code->isDeleted();
    if (favoriteStatusChanged_) {
        favoriteStatusChanged_ = false;
        if (live) {
            // Flips the stored value. An absent value counts as not starred, so it becomes
            // starred.
            const bool starred = !code->starred().value_or(false);
            code->setStarred(starred);
            // The star mark changes only on a row that still shows this record. Any other row that
            // shows it is refilled through the list's change reports.
            if (cellShowsRecord(*cell, code)) {
                auto star = cell->favoriteImage();
                if (animated)
                    ui::View::animate(0.2, 0.15, ui::AnimationOption::LayoutSubviews,
                                      [star, starred] { star->setAlpha(starred ? 1.0 : 0.0); });
                else
                    star->setAlpha(starred ? 1.0 : 0.0);
            }
        }
    }
    // name is set only when the row showed the record at closing. An empty string is stored as it
    // is.
    if (name && live) code->setUserSummary(*name);
    // Both closings leave the buttons visible for the next menu (renaming faded them out).
    for (const auto& b : buttons_) b->setAlpha(1.0);
    sideSwipeTextField_.reset();
    sideSwipeCell_.reset();
    // The kept record is cleared only if no newer menu has replaced it meanwhile.
    if (sideSwipeCode_ == code) sideSwipeCode_.reset();
    animatingSideSwipe_ = false;
    // Stores the star or the title. A context without changes saves nothing, and a refused save is
    // retried by saveContext.
    saveContext();
}

// ---------------------------------------------------------------------------------------------
// Renaming

bool HistoryViewController::textFieldShouldBeginEditing(ui::TextField& f) {
    // Only the open menu's rename field is handled here; any other field begins editing as usual.
    if (!sideSwipeTextField_ || &f != sideSwipeTextField_.get() || !sideSwipeCell_) return true;
    // Gives the row its touches back, so the field inside it can take its taps.
    sideSwipeCell_->setUserInteractionEnabled(true);
    // No swipe may interfere with the typing.
    if (auto table = tableOfCell(*sideSwipeCell_)) removeGestureRecognizersFromTableView(*table);
    return true;
}

void HistoryViewController::textFieldDidBeginEditing(ui::TextField& f) {
    if (!sideSwipeTextField_ || &f != sideSwipeTextField_.get() || !sideSwipeCell_) return;
    // On the phone from system 5.0 on, nothing more happens here. The tablet and older phone
    // systems go on to get the inset below.
    if (!isIPad_ && systemVersionAtLeast("5.0")) return;
    auto table = tableOfCell(*sideSwipeCell_);
    // Only the main list gets the inset, because the code below changes tableView_.
    if (!table || table != tableView_) return;
    // The keyboard-hide observer is added once. restoreTableViewInsets removes it and clears the
    // flag after the inset is reset.
    if (!observingKeyboard_) {
        observingKeyboard_ = true;
        std::weak_ptr<ViewController> weak = weak_from_this();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, ui::kKeyboardWillHideNotification, nullptr, [weak](const platform::Notification& n) {
                if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock()))
                    self->restoreTableViewInsets(n);
            });
    }
    // Sets a bottom inset so the row can scroll clear of the keyboard. It is 167 on the phone and
    // 352 on a landscape tablet. On a portrait tablet it is 264 from system 5.1 on, and 0 before
    // that.
    double bottom = 167;
    if (isIPad_) {
        if (ui::isLandscape(interfaceOrientation()))
            bottom = 352;
        else
            bottom = systemVersionAtLeast("5.1") ? 264 : 0;
    }
    // The inset lasts until the keyboard-hide notification resets it through
    // restoreTableViewInsets.
    tableView_->setContentInset({0, 0, bottom, 0});
    if (auto ip = tableView_->indexPathForCell(*sideSwipeCell_))
        tableView_->scrollToRowAtIndexPath(*ip, ui::TableViewScrollPosition::None, true);
}

bool HistoryViewController::textFieldShouldEndEditing(ui::TextField& f) {
    // Swipes come back as the typing ends; textFieldShouldBeginEditing took them away.
    if (sideSwipeTextField_ && &f == sideSwipeTextField_.get() && sideSwipeCell_)
        if (auto table = tableOfCell(*sideSwipeCell_)) addGestureRecognizersToTableView(*table);
    return true;
}

void HistoryViewController::textFieldDidEndEditing(ui::TextField& f) {
    // Ending the edit, by the Done key or by resigning elsewhere, closes the menu with the bounce,
    // and the typed title is taken there.
    if (sideSwipeTextField_ && &f == sideSwipeTextField_.get()) removeSideSwipeView(true);
}

bool HistoryViewController::textFieldShouldReturn(ui::TextField& f) {
    // The Done key resigns, which leads through textFieldDidEndEditing to the closing.
    f.resignFirstResponder();
    return true;
}

void HistoryViewController::restoreTableViewInsets(const platform::Notification& keyboardNotification) {
    // The default keyboard duration is used unless the notification carries its own.
    double duration = ui::kKeyboardAnimationDuration;
    if (auto it = keyboardNotification.userInfo.find(ui::kKeyboardAnimationDurationUserInfoKey);
        it != keyboardNotification.userInfo.end())
        duration = it->second.asDouble();
    auto table = tableView_;
    if (!table) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    ui::View::animate(
        duration, 0, ui::AnimationOption::AllowUserInteraction, [table] { table->setContentInset({}); },
        [weak](bool) {
            auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
            // Removes the observer once, even if two hide notifications each started an animation.
            if (!self || !self->observingKeyboard_) return;
            self->observingKeyboard_ = false;
            platform::NotificationCenter::defaultCenter().removeObserver(self.get(), ui::kKeyboardWillHideNotification);
        });
}

}  // namespace tesmora
