/*
 * Turns a PNG held by the shared print controller into a one-page PDF with cairo, and runs the
 * options screen that leads there. prepare wraps a PrinterOptions table (three paper rows, Cancel,
 * Print) in a navigation controller; the present methods show it modally on the phone or in a
 * popover on the tablet. userPrint picks an unused file name, draws the PDF, closes the screen,
 * and finish hands the outcome to the completion once. A set options_ marks the screen as shown;
 * close clears it and popover_.
 */
#include "platform/ui/Print.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace fs = std::filesystem;

namespace {
// Process-wide switch read by prepare; it does not close a screen already shown.
bool gPrintingAvailable = true;

// Cursor over the PNG bytes for cairo's stream callback; pos counts the bytes already handed over.
struct PngReader {
    const std::vector<uint8_t>* data;
    std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // A read past the end fails rather than copying part, so a cut-off image makes the surface
    // fail.
    if (r->pos + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

std::string safeName(const std::string& s) {
    std::string out;
    // "QR Code" becomes "QR_Code"; each byte of a non-ASCII letter becomes its own underscore; an
    // empty name becomes "print".
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "print" : out;
}

class PrinterOptions : public TableViewController {
public:
    std::weak_ptr<PrintInteractionController> controller;
    PrinterOptions() : TableViewController(static_cast<int>(TableViewStyle::Grouped)) {}
    // The row index is cast straight to PaperSize, so rows 0, 1, 2 are Letter, A4, A5 and the
    // count must match the enum.
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::optional<std::string> titleForHeaderInSection(TableView&, int) override { return L("Paper"); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Paper");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Paper");
        auto p = static_cast<PaperSize>(ip.row);
        cell->textLabel()->setText(paperName(p));
        auto c = controller.lock();
        // The row for the current paper gets the checkmark; with the controller gone no row is
        // checked.
        cell->setAccessoryType(c && c->paper() == p ? TableViewCellAccessoryType::Checkmark
                                                    : TableViewCellAccessoryType::None);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        t.deselectRowAtIndexPath(ip, true);
        // userChoosePaper reloads the table, which moves the checkmark.
        if (auto c = controller.lock()) c->userChoosePaper(static_cast<PaperSize>(ip.row));
    }
    std::string className() const override { return "PrinterOptions"; }
};
}  // namespace

Size paperPoints(PaperSize p) {
    switch (p) {
    case PaperSize::Letter: return {612, 792};
    case PaperSize::A4: return {595.2756, 841.8898};
    case PaperSize::A5: return {419.5276, 595.2756};
    }
    // Reached only for a value outside the enum.
    return {612, 792};
}

std::string paperName(PaperSize p) {
    switch (p) {
    case PaperSize::Letter: return "Letter";
    case PaperSize::A4: return "A4";
    case PaperSize::A5: return "A5";
    }
    return "Letter";
}

Result printPngToPdf(const std::vector<uint8_t>& png, PaperSize paper, PrintInfo::Orientation orientation,
                     const fs::path& pdfPath) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The PNG signature is checked first so other data fails with its own message before cairo
    // sees it.
    if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0)
        return Result::failure("the item to print is not a PNG image");
    PngReader reader{&png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &reader);
    // cairo returns an error surface rather than null, so it is destroyed here too.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return Result::failure("the item to print is not a readable PNG image");
    }
    Size page = paperPoints(paper);
    // Landscape Letter becomes 792 × 612.
    if (orientation == PrintInfo::Orientation::Landscape) std::swap(page.width, page.height);
    std::error_code ec;
    // Errors are ignored here; a folder that cannot be made shows up as the PDF surface's failure
    // below.
    fs::create_directories(pdfPath.parent_path(), ec);
    cairo_surface_t* pdf = cairo_pdf_surface_create(pdfPath.string().c_str(), page.width, page.height);
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pdf);
        cairo_surface_destroy(image);
        return Result::failure("cannot write " + pdfPath.string());
    }
    cairo_t* cr = cairo_create(pdf);
    // The picture is the page: it is fitted to the whole paper, with no margins of its own, so
    // that what it draws keeps its place and size on the printed page.
    double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    // A 300 × 300 image on portrait Letter: scale = min(2.04, 2.64) = 2.04, drawn 612 × 612 at x =
    // 0, y = (792 − 612) / 2 = 90.
    double scale = std::min(page.width / iw, page.height / ih);
    double x = (page.width - iw * scale) / 2, y = (page.height - ih * scale) / 2;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    // Codes stay sharp when enlarged.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
    // Drawing errors are read from the context before it is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    // Finishing the surface writes the file, so write errors show only in the surface status after
    // it.
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf);
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        // A failed write leaves no partial file.
        fs::remove(pdfPath, ec);
        return Result::failure("cannot write " + pdfPath.string());
    }
    return Result::success();
}

PrintInteractionController& PrintInteractionController::shared() {
    return *sharedPrintController();
}

std::shared_ptr<PrintInteractionController> PrintInteractionController::sharedPrintController() {
    // One instance made on first use and held by shared_ptr, which shared_from_this in finish and
    // weak_from_this in prepare need.
    static auto c = std::make_shared<PrintInteractionController>();
    return c;
}

bool PrintInteractionController::isPrintingAvailable() {
    return gPrintingAvailable;
}
void PrintInteractionController::setPrintingAvailable(bool v) {
    gPrintingAvailable = v;
}

Result PrintInteractionController::prepare(Completion completion) {
    if (!gPrintingAvailable) return Result::failure("printing is not available");
    if (item_.empty()) return Result::failure("nothing to print");
    // A second prepare closes the screen already shown; the earlier completion is replaced without
    // being called.
    if (options_) close(false);
    completion_ = std::move(completion);
    auto screen = std::make_shared<PrinterOptions>();
    // The screen reaches the controller only weakly, so it keeps no owning reference to it.
    screen->controller = weak_from_this();
    screen->setTitle(L("Printer Options"));
    screen->navigationItem()->setLeftBarButtonItem(BarButtonItem::withSystemItem(
        BarButtonSystemItem::Cancel, bindWeak(this, &PrintInteractionController::userCancel)));
    screen->navigationItem()->setRightBarButtonItem(BarButtonItem::withTitle(
        L("Print"), BarButtonItemStyle::Done, bindWeak(this, &PrintInteractionController::userPrint)));
    screen->setContentSizeForViewInPopover({320, 260});
    options_ = NavigationController::withRoot(screen);
    return Result::success();
}

Result PrintInteractionController::presentAnimated(bool animated, Completion completion) {
    // On the tablet the options need an anchor, so the rectangle or bar-button methods must be
    // used.
    if (Screen::main().isTablet())
        return Result::failure("on the tablet the print options are shown from a rectangle or a bar button");
    Window* w = Window::keyWindow();
    auto top = w ? w->topViewController() : nullptr;
    if (!top) return Result::failure("no screen to show the print options over");
    if (auto r = prepare(std::move(completion)); !r) return r;
    auto r = top->presentModalViewController(options_, animated);
    // Clearing options_ keeps isPresented false when the screen could not be shown.
    if (!r) options_.reset();
    return r;
}

Result PrintInteractionController::presentFromRect(const Rect& rect, const std::shared_ptr<View>& inView, bool animated,
                                                   Completion completion) {
    // On the phone both anchored methods fall back to the full-screen path and ignore the anchor.
    if (!Screen::main().isTablet()) return presentAnimated(animated, std::move(completion));
    if (auto r = prepare(std::move(completion)); !r) return r;
    popover_ = PopoverController::withContent(options_);
    popover_->setPopoverContentSize({320, 260});
    auto r = popover_->presentPopoverFromRect(rect, inView, PopoverArrowDirection::Any, animated);
    if (!r) {
        options_.reset();
        popover_.reset();
    }
    return r;
}

Result PrintInteractionController::presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated,
                                                            Completion completion) {
    if (!Screen::main().isTablet()) return presentAnimated(animated, std::move(completion));
    if (auto r = prepare(std::move(completion)); !r) return r;
    popover_ = PopoverController::withContent(options_);
    popover_->setPopoverContentSize({320, 260});
    auto r = popover_->presentPopoverFromBarButtonItem(item, PopoverArrowDirection::Any, animated);
    if (!r) {
        options_.reset();
        popover_.reset();
    }
    return r;
}

void PrintInteractionController::close(bool animated) {
    // A modal screen is dismissed only when something actually presents it.
    if (popover_)
        popover_->dismissPopoverAnimated(animated);
    else if (options_ && options_->presentingViewController())
        options_->dismissModalViewControllerAnimated(animated);
    popover_.reset();
    options_.reset();
}

void PrintInteractionController::finish(bool completed, const std::string& error) {
    // The completion may drop the caller's last reference; this keeps the controller alive until
    // finish returns.
    auto keep = shared_from_this();
    auto done = std::move(completion_);
    // The member is cleared before the call, so a completion that presents again keeps its new
    // completion.
    completion_ = nullptr;
    if (done) done(*this, completed, error);
}

void PrintInteractionController::dismissAnimated(bool animated) {
    // With nothing shown, no completion is called.
    if (!options_) return;
    close(animated);
    finish(false, "");
}

Result PrintInteractionController::userChoosePaper(PaperSize p) {
    paper_ = p;
    // The top controller is the PrinterOptions table while the screen is shown.
    if (options_)
        if (auto top = std::dynamic_pointer_cast<TableViewController>(options_->topViewController()))
            top->tableView()->reloadData();
    return Result::success();
}

Result PrintInteractionController::userPrint() {
    if (!options_) return Result::failure("the print options are not shown");
    auto keep = shared_from_this();
    fs::path path = Paths::dataDir() / "Printed" /
                    (safeName(info_.jobName) + "-" + formatDate(nowSeconds(), "yyyyMMdd-HHmmss", "UTC") + ".pdf");
    std::error_code ec;
    // The stem grows on each try: X.pdf, then X-2.pdf, then X-2-3.pdf.
    for (int n = 2; fs::exists(path, ec); ++n)
        path = path.parent_path() / (path.stem().string() + "-" + std::to_string(n) + ".pdf");
    auto r = printPngToPdf(item_, paper_, info_.orientation, path);
    // The screen closes whether or not the write worked; lastFile_ changes only on success.
    close(true);
    if (r) lastFile_ = path;
    // The completion gets the write's success flag and message as completed and error.
    finish(r.ok, r.message);
    return r;
}

Result PrintInteractionController::userCancel() {
    // Without a shown screen the completion is not called.
    if (!options_) return Result::failure("the print options are not shown");
    close(true);
    finish(false, "");
    return Result::success();
}

}  // namespace platform::ui
