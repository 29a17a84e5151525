#pragma once
// Printing (a stand-in for the system's print controller): a PNG image is printed as the page,
// scaled to fit the whole paper and centred, on Letter, A4 or A5 paper, into a PDF file under the
// data folder ("Printed/<job name>-<yyyyMMdd-HHmmss>.pdf"). A page drawn at more pixels than
// points keeps them all: the PDF holds the image unsmoothed at its full resolution.
//
//   auto& pc = PrintInteractionController::shared();
//   pc.setPrintingItem(pngBytes);
//   pc.setPrintInfo({.jobName = "QR Code"});
//   pc.presentAnimated(true, [](PrintInteractionController&, bool completed, const std::string& error) {...});
//
// Presenting shows the printer options (paper choice, Cancel and Print): full screen over the
// screen on top on the phone; on the tablet from a rectangle or a bar button item (presentAnimated
// fails there). Print writes the file and calls the completion with completed = true; Cancel
// with false. printPngToPdf is the drawing itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Containers.h"

namespace platform::ui {

enum class PaperSize { Letter = 0, A4 = 1, A5 = 2 };
// Paper size in points (1/72 inch): Letter 612 × 792, A4 595.28 × 841.89, A5 419.53 × 595.28.
Size paperPoints(PaperSize p);
std::string paperName(PaperSize p);  // "Letter", "A4", "A5"

struct PrintInfo {
    enum class OutputType { General = 0, Photo = 1, Grayscale = 2 };
    enum class Orientation { Portrait = 0, Landscape = 1 };
    std::string jobName = "Tesmora";
    OutputType outputType = OutputType::Photo;
    Orientation orientation = Orientation::Portrait;
};

// Draws the PNG image (bytes) scaled to fit the whole page, centred, unsmoothed, as a one-page
// PDF file. Fails (Result) for bytes that are not a PNG image or a file that cannot be
// written.
Result printPngToPdf(const std::vector<uint8_t>& png, PaperSize paper, PrintInfo::Orientation orientation,
                     const std::filesystem::path& pdfPath);

class PrintInteractionController : public std::enable_shared_from_this<PrintInteractionController> {
public:
    using Completion = std::function<void(PrintInteractionController&, bool completed, const std::string& error)>;

    static PrintInteractionController& shared();
    static std::shared_ptr<PrintInteractionController> sharedPrintController();
    // Whether printing is offered (a switch; default true).
    static bool isPrintingAvailable();
    static void setPrintingAvailable(bool v);

    const PrintInfo& printInfo() const { return info_; }
    void setPrintInfo(PrintInfo i) { info_ = std::move(i); }
    const std::vector<uint8_t>& printingItem() const { return item_; }
    void setPrintingItem(std::vector<uint8_t> png) { item_ = std::move(png); }
    PaperSize paper() const { return paper_; }
    void setPaper(PaperSize p) { paper_ = p; }
    bool showsPageRange() const { return showsPageRange_; }
    void setShowsPageRange(bool v) { showsPageRange_ = v; }

    Result presentAnimated(bool animated, Completion completion);
    Result presentFromRect(const Rect& rect, const std::shared_ptr<View>& inView, bool animated, Completion completion);
    Result presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated, Completion completion);
    // Closes the options without printing (the completion is told completed = false).
    void dismissAnimated(bool animated);
    bool isPresented() const { return static_cast<bool>(options_); }

    // The user's choices on the options screen (the driver's taps reach the same).
    Result userChoosePaper(PaperSize p);
    Result userPrint();
    Result userCancel();
    // The file written by the last print.
    const std::filesystem::path& lastOutputFile() const { return lastFile_; }

private:
    Result prepare(Completion completion);
    void close(bool animated);
    void finish(bool completed, const std::string& error);
    PrintInfo info_;
    std::vector<uint8_t> item_;
    PaperSize paper_ = PaperSize::Letter;
    bool showsPageRange_ = false;
    Completion completion_;
    std::shared_ptr<NavigationController> options_;
    std::shared_ptr<PopoverController> popover_;
    std::filesystem::path lastFile_;
};

}  // namespace platform::ui
