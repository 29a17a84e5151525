#pragma once
// SearchDisplayController: a search bar over a screen's table that, while active, shows its
// own results table (searchResultsTableView) fed by its results data source and delegate.
// Typing in the bar activates it and asks the delegate whether to reload the results for the
// new text (or scope).
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace platform::ui {

class ViewController;
class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController& /*c*/) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController& /*c*/) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController& /*c*/) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController& /*c*/) {}
    virtual void didLoadSearchResultsTableView(SearchDisplayController& /*c*/, TableView& /*t*/) {}
    virtual void willUnloadSearchResultsTableView(SearchDisplayController& /*c*/, TableView& /*t*/) {}
    virtual void willShowSearchResultsTableView(SearchDisplayController& /*c*/, TableView& /*t*/) {}
    virtual void didHideSearchResultsTableView(SearchDisplayController& /*c*/, TableView& /*t*/) {}
    // Whether to reload the results table for the new text / scope.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController& /*c*/, const std::string& /*text*/) {
        return true;
    }
    virtual bool shouldReloadTableForSearchScope(SearchDisplayController& /*c*/, int /*scope*/) { return true; }
};

class SearchDisplayController : public SearchBarDelegate, public std::enable_shared_from_this<SearchDisplayController> {
public:
    // Call init() after construction (make() does): the controller becomes the bar's delegate.
    SearchDisplayController(std::shared_ptr<SearchBar> bar, const std::shared_ptr<ViewController>& contents);
    static std::shared_ptr<SearchDisplayController> make(std::shared_ptr<SearchBar> bar,
                                                         const std::shared_ptr<ViewController>& contents);
    void init();
    const std::shared_ptr<SearchBar>& searchBar() const { return bar_; }
    std::shared_ptr<ViewController> searchContentsController() const { return contents_.lock(); }
    void setDelegate(const std::shared_ptr<SearchDisplayDelegate>& d) { delegate_ = d; }
    std::shared_ptr<SearchDisplayDelegate> delegate() const { return delegate_.lock(); }
    void setSearchResultsDataSource(const std::shared_ptr<TableViewDataSource>& d);
    void setSearchResultsDelegate(const std::shared_ptr<TableViewDelegate>& d);
    // Made on first use (didLoadSearchResultsTableView).
    std::shared_ptr<TableView> searchResultsTableView();
    // Drops the results table (willUnloadSearchResultsTableView); a memory warning does this.
    void unloadSearchResultsTableView();
    bool isActive() const { return active_; }
    void setActive(bool active, bool animated = false);
    // Whether the results table is shown now (active and some text typed).
    bool isShowingResults() const;

    // SearchBarDelegate
    bool searchBarShouldBeginEditing(SearchBar& b) override;
    void searchBarTextDidChange(SearchBar& b, const std::string& text) override;
    void searchBarCancelButtonClicked(SearchBar& b) override;
    void searchBarSelectedScopeButtonIndexDidChange(SearchBar& b, int scope) override;
    void searchBarSearchButtonClicked(SearchBar& b) override;

private:
    void showResults(bool show);
    std::shared_ptr<SearchBar> bar_;
    std::weak_ptr<ViewController> contents_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::weak_ptr<TableViewDataSource> resultsDataSource_;
    std::weak_ptr<TableViewDelegate> resultsDelegate_;
    std::shared_ptr<TableView> resultsTable_;
    bool active_ = false;
};

}  // namespace platform::ui
