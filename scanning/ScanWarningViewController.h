#pragma once
// The scan information page: a scrolling page on what the device's camera can do ("Know Your
// Device") and which kinds of 2D code the application reads ("Learn 2D Codes"). The phone's Scan
// tab pushes it; the tablet shows it in a pop-over. Built once per instance when its view loads:
// the device paragraph and the can-scan sentences are measured and the page below them moves up
// or down so that nothing overlaps and no gap is left.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

class ScanWarningViewController : public platform::ui::ViewController {
public:
    // Layout of the page as drawn (points): the device paragraph's box is kParagraphHeight high,
    // and a sentence line is kLineHeight high.
    static constexpr double kPageWidth = 320;
    static constexpr double kPageHeight = 963;
    static constexpr double kParagraphHeight = 200;
    static constexpr double kLineHeight = 21;
    static constexpr double kMeasureWidth = 280;
    static constexpr double kMeasureFontSize = 14;

    ScanWarningViewController();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Leaving the phone's Scan tab with the page on top takes it off the tab's stack, so the tab
    // shows its first screen on return.
    void viewDidDisappear(bool animated) override;
    std::string className() const override { return "ScanWarningViewController"; }
    const std::string& screenName() const { return screenName_; }

    // The device paragraph for this device, in English (before translation).
    static std::string deviceParagraphFormat();
    // The height of a text in the 14-point system font wrapped within 280 points.
    static double measuredHeight(const std::string& text);

    // Outlets.
    const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
    // label1 ... label14.
    std::shared_ptr<platform::ui::Label> label(int number) const;
    // image1 ... image5.
    std::shared_ptr<platform::ui::ImageView> image(int number) const;
    // How often the scroll indicators were flashed (each appearance, and the Scan tab on showing).
    int scrollIndicatorFlashCount() const { return flashCount_; }
    void flashScrollIndicators() { ++flashCount_; }

    // The sample pictures of the five kinds (resources/ScanInfo), by their file names.
    static std::shared_ptr<platform::Image> samplePicture(const std::string& fileName);

private:
    std::string screenName_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<platform::ui::Label> labels_[14];
    std::shared_ptr<platform::ui::ImageView> images_[5];
    int flashCount_ = 0;
};

}  // namespace tesmora
