/*
 * Connects a search bar to a screen's contents controller: as the bar's delegate it turns
 * begin-editing, typing, cancel and scope changes into activation, showing or hiding a results
 * table made on first use, and reloads, announcing each step to the optional
 * SearchDisplayDelegate. Shown results are laid over the contents controller's view just below the
 * bar, and when that view is itself a TableView it is given the results table as its covering
 * table. The contents controller, the delegate and the results data source and delegate are held
 * weakly; the bar and the results table are owned.
 */
#include "platform/ui/SearchDisplayController.h"

#include "platform/ui/ViewController.h"

namespace platform::ui {

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> bar,
                                                 const std::shared_ptr<ViewController>& contents)
    : bar_(std::move(bar)), contents_(contents) {}

std::shared_ptr<SearchDisplayController> SearchDisplayController::make(
    std::shared_ptr<SearchBar> bar, const std::shared_ptr<ViewController>& contents) {
    // shared_from_this() needs an owning shared_ptr, which exists only after construction, so
    // init() runs here and not in the constructor.
    auto c = std::make_shared<SearchDisplayController>(std::move(bar), contents);
    c->init();
    return c;
}

void SearchDisplayController::init() {
    if (bar_) bar_->setDelegate(shared_from_this());
}

void SearchDisplayController::setSearchResultsDataSource(const std::shared_ptr<TableViewDataSource>& d) {
    resultsDataSource_ = d;
    // A table already made takes the source at once; one made later picks it up in
    // searchResultsTableView().
    if (resultsTable_) resultsTable_->setDataSource(d);
}

void SearchDisplayController::setSearchResultsDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    resultsDelegate_ = d;
    if (resultsTable_) resultsTable_->setDelegate(d);
}

std::shared_ptr<TableView> SearchDisplayController::searchResultsTableView() {
    if (!resultsTable_) {
        resultsTable_ = std::make_shared<TableView>(Rect{0, 0, 320, 416}, TableViewStyle::Plain);
        resultsTable_->setAutoresizingMask(Autoresizing::FlexibleSize);
        if (auto ds = resultsDataSource_.lock()) resultsTable_->setDataSource(ds);
        if (auto d = resultsDelegate_.lock()) resultsTable_->setDelegate(d);
        // keep holds this controller alive through the delegate callback, even if the delegate
        // drops every other reference to it.
        auto keep = shared_from_this();
        if (auto d = delegate()) d->didLoadSearchResultsTableView(*this, *resultsTable_);
    }
    return resultsTable_;
}

void SearchDisplayController::unloadSearchResultsTableView() {
    if (!resultsTable_) return;
    auto keep = shared_from_this();
    showResults(false);
    if (auto d = delegate()) d->willUnloadSearchResultsTableView(*this, *resultsTable_);
    resultsTable_.reset();
}

bool SearchDisplayController::isShowingResults() const {
    return active_ && resultsTable_ && resultsTable_->superview() && bar_ && !bar_->text().empty();
}

void SearchDisplayController::showResults(bool show) {
    auto contents = contents_.lock();
    // Without a loaded contents view there is nowhere to place the table, so showing and hiding
    // both do nothing.
    if (!contents || !contents->isViewLoaded()) return;
    auto cv = contents->view();
    auto covered = std::dynamic_pointer_cast<TableView>(cv);
    if (show) {
        auto t = searchResultsTableView();
        if (t->superview() == cv) return;
        if (auto d = delegate()) d->willShowSearchResultsTableView(*this, *t);
        // The table sits below the bar: bounds 460 high with a 44-point bar give a table starting
        // 44 down and 416 high; a bar taller than the bounds gives height 0.
        double barH = bar_ ? bar_->frame().height() : 44;
        Rect b = cv->bounds();
        t->setFrame({b.x(), b.y() + barH, b.width(), std::max(0.0, b.height() - barH)});
        cv->addSubview(t);
        if (covered) covered->setCoveringTable(t);
        t->reloadData();
    } else if (resultsTable_ && resultsTable_->superview()) {
        resultsTable_->removeFromSuperview();
        if (covered) covered->setCoveringTable(nullptr);
        if (auto d = delegate()) d->didHideSearchResultsTableView(*this, *resultsTable_);
    }
}

void SearchDisplayController::setActive(bool active, bool animated) {
    (void)animated;
    // A repeated call with the current state sends no callbacks.
    if (active == active_) return;
    auto keep = shared_from_this();
    if (active) {
        if (auto d = delegate()) d->searchDisplayControllerWillBeginSearch(*this);
        active_ = true;
        if (bar_) bar_->setShowsCancelButton(true);
        if (auto d = delegate()) d->searchDisplayControllerDidBeginSearch(*this);
        if (bar_ && !bar_->text().empty()) showResults(true);
    } else {
        if (auto d = delegate()) d->searchDisplayControllerWillEndSearch(*this);
        // active_ is cleared before the bar's text, so if clearing the text reaches
        // searchBarTextDidChange, that returns at once.
        active_ = false;
        showResults(false);
        if (bar_) {
            bar_->resignFirstResponder();
            bar_->setShowsCancelButton(false);
            bar_->setText("");
        }
        if (auto d = delegate()) d->searchDisplayControllerDidEndSearch(*this);
    }
}

bool SearchDisplayController::searchBarShouldBeginEditing(SearchBar&) {
    setActive(true, true);
    return true;
}

void SearchDisplayController::searchBarTextDidChange(SearchBar&, const std::string& text) {
    if (!active_) return;
    auto keep = shared_from_this();
    bool reload = true;
    if (auto d = delegate()) reload = d->shouldReloadTableForSearchString(*this, text);
    if (text.empty()) {
        showResults(false);
        return;
    }
    // Taken before showResults(true): a first showing already reloads inside showResults, so the
    // extra reload below runs only for a table that was on screen.
    bool wasShown = resultsTable_ && resultsTable_->superview();
    showResults(true);
    if (reload && wasShown && resultsTable_) resultsTable_->reloadData();
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&) {
    setActive(false, true);
}

void SearchDisplayController::searchBarSelectedScopeButtonIndexDidChange(SearchBar&, int scope) {
    auto keep = shared_from_this();
    bool reload = true;
    if (auto d = delegate()) reload = d->shouldReloadTableForSearchScope(*this, scope);
    // A hidden table is not reloaded here; showResults reloads it when it is next shown.
    if (reload && resultsTable_ && resultsTable_->superview()) resultsTable_->reloadData();
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar& b) {
    b.resignFirstResponder();
}

}  // namespace platform::ui
