#pragma once
// The in-app browser as far as its presenters see it: created with make(), given its delegate,
// the content type, the field values and the short action titles, then presented modally.
// This screen shows the kind and the address it was given and a "Close" button that switches the
// network activity indicator off and dismisses it; page loading, the map and the action sheet
// come with the full browser.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/TesmoraWebViewDelegate.h"
#include "parsing/CodeTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

class TesmoraWebViewController : public platform::ui::ViewController {
public:
    std::shared_ptr<TesmoraWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TesmoraWebViewDelegate>& d) { delegate_ = d; }
    CodeContentType codeType() const { return codeType_; }
    void setCodeType(CodeContentType t) { codeType_ = t; }
    const std::vector<std::string>& codeValues() const { return codeValues_; }
    void setCodeValues(std::vector<std::string> v) { codeValues_ = std::move(v); }
    // The titles of the action sheet; none: the action button does nothing.
    const std::optional<std::vector<std::string>>& codeActionSheet() const { return codeActionSheet_; }
    void setCodeActionSheet(std::optional<std::vector<std::string>> v) { codeActionSheet_ = std::move(v); }
    // The tablet's browser.
    virtual bool isIPad() const { return false; }

    // The address the browser opens: the maps address for a Location, the address of a
    // Bookmark, the first value otherwise.
    std::string address() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "TesmoraWebViewController"; }

private:
    std::weak_ptr<TesmoraWebViewDelegate> delegate_;
    CodeContentType codeType_ = CodeContentType::URL;
    std::vector<std::string> codeValues_;
    std::optional<std::vector<std::string>> codeActionSheet_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::Label> addressLabel_;
};

class TesmoraWebViewController_iPhone : public TesmoraWebViewController {
public:
    std::string className() const override { return "TesmoraWebViewController_iPhone"; }
};

// The tablet's browser: allows every orientation.
class TesmoraWebViewController_iPad : public TesmoraWebViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    bool isIPad() const override { return true; }
    std::string className() const override { return "TesmoraWebViewController_iPad"; }
};

}  // namespace tesmora
