/*
 * Shared screen logic for the phone and tablet generator variants. It redraws the code through
 * QRCodeGenerator into a fresh CodeImageButton, switches encryption on through a password alert,
 * and routes export choices through chained action sheets. Dialogs and system screens report back
 * through a Relay that points at the controller without owning it; the destructor detaches it. The
 * sheet chain runs on three flags: whether the next dismissal belongs to the main sheet, whether a
 * second sheet is the paper choice, and whether dismissals are ignored for a rotation. Handlers
 * use shared_from_this or weak pointers, so the controller must be owned by a shared_ptr.
 */
#include "creation/CodeGeneratorViewController.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "core/CloudUpload.h"
#include "core/ComposerResult.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorExports.h"
#include "creation/QRCodeArchive.h"
#include "parsing/TesmoraCrypt.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Bars.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Print.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// The bar tint of the system screens the generator presents.
constexpr platform::Color kSystemScreenTint{0.0588, 0.2235, 0.3725, 1.0};

// Both a null image and a failed encoding give nullopt, so callers treat "nothing drawn" and
// "could not encode" alike.
std::optional<std::vector<uint8_t>> pngOf(const std::shared_ptr<platform::Image>& image) {
    if (!image) return std::nullopt;
    auto png = platform::encodePng(*image);
    if (!png) return std::nullopt;
    return std::move(png).value();
}

}  // namespace

// The dialogs' and system screens' reports, forwarded to the generator while it lives.
class CodeGeneratorViewController::Relay : public ui::AlertViewDelegate,
                                           public ui::ActionSheetDelegate,
                                           public ui::MailComposeViewControllerDelegate,
                                           public ui::ImagePickerControllerDelegate {
public:
    // The relay, not the controller, is handed to dialogs and system screens as their delegate.
    // After detach() in the controller's destructor, every later report stops here instead of
    // reaching a destroyed object.
    explicit Relay(CodeGeneratorViewController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    CodeGeneratorViewController* owner() const { return owner_; }

    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        if (owner_) owner_->alertViewDidDismissWithButtonIndex(alert, index);
    }
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override {
        if (owner_) owner_->actionSheetDidDismissWithButtonIndex(sheet, index);
    }
    void mailComposeControllerDidFinish(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                        const std::string& /*error*/) override {
        if (owner_) owner_->mailComposeControllerDidFinish(controller, result);
    }
    // The photo library shown after a failed save only closes.
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerMediaInfo& /*info*/) override {
        picker.dismissModalViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override {
        picker.dismissModalViewControllerAnimated(true);
    }

private:
    CodeGeneratorViewController* owner_;
};

// ---------------------------------------------------------------------------------------------
// The code button

void CodeImageButton::render(ui::RenderContext& ctx) const {
    // One bracketed line with the driver text comes first, then the half-block rows of the current
    // image at moduleSize_ in the stored colours. With no image, only the bracket line is
    // rendered.
    ctx.line("[" + driverText() + "]");
    if (auto image = currentImage()) {
        for (const std::string& line : halfBlockLines(*image, moduleSize_, foreground_, background_)) ctx.line(line);
    }
}

// ---------------------------------------------------------------------------------------------
// Life

std::shared_ptr<platform::Image> CodeGeneratorViewController::buttonImageNamed(const std::string& name) {
    return platform::Image::named(name);
}

// The default encryptor wraps TesmoraCrypt::encryptedCodeText; setEncryptor replaces it. The relay
// takes the raw this because shared_from_this is not usable inside a constructor.
CodeGeneratorViewController::CodeGeneratorViewController(std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator)),
      encryptor_([](std::string_view text, std::string_view password) {
          return TesmoraCrypt::encryptedCodeText(text, password);
      }),
      relay_(std::make_shared<Relay>(this)) {}

CodeGeneratorViewController::~CodeGeneratorViewController() {
    // Detaching first means dialogs that still hold the relay forward nothing once the controller
    // is gone.
    relay_->detach();
}

// Each load starts with encryption off and no encrypted text, so a reloaded view shows the plain
// code. The export label exists only from here on; showExportLabel does nothing before this.
void CodeGeneratorViewController::viewDidLoad() {
    actionSheetFirstSheet_ = true;
    actionSheetDismissForRotation_ = false;
    generator_.setIsEncryptEnabled(false);
    generator_.setEncryptedCode(std::nullopt);
    printingSupported_ = ui::PrintInteractionController::isPrintingAvailable();
    generator_.loadColors(platform::UserDefaults::standard());
    exportLabel_ = std::make_shared<ui::Label>();
    exportLabel_->setNumberOfLines(0);
    exportLabel_->setFont(ui::Font::systemFont(12));
    exportLabel_->setBackgroundColor(platform::Color::clear());
    ViewController::viewDidLoad();
}

void CodeGeneratorViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A pageview is tracked only when a device variant has set a screen name.
    if (!screenName_.empty()) platform::AnalyticsTracker::shared().trackPageview(screenName_);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool CodeGeneratorViewController::drawCode() {
    // The old button is removed before drawing, so a failed draw leaves no code button on screen.
    if (codeButton_) codeButton_->removeFromSuperview();
    const bool drawn = generator_.drawCode();
    // The encoding label is updated whether or not the draw succeeded.
    if (encodingLabel_) encodingLabel_->setText(generator_.encodingLabelText());
    // On failure no new button is made and the export label is not refreshed.
    if (!drawn) return false;

    showCodeBackground(generator_.backgroundColor());
    // The frame is provisional; placeCodeButton positions the button after it has gone into the
    // host view.
    auto button = std::make_shared<CodeImageButton>(platform::Rect(-320, -320, 320, 320));
    button->setImage(generator_.codeImage());
    button->setModules(generator_.moduleSize(), generator_.foregroundColor(), generator_.backgroundColor());
    button->setAccessibilityLabel(L("QR Code"));
    // The target captures a weak pointer because codeButton_ owns the button and the button owns
    // this lambda; a strong capture would keep the controller alive forever.
    std::weak_ptr<CodeGeneratorViewController> weak =
        std::static_pointer_cast<CodeGeneratorViewController>(shared_from_this());
    // The device kind is captured at draw time, so the tap action follows what isIPad() said when
    // the code was last drawn.
    const bool tablet = isIPad();
    button->addTarget(
        [weak, tablet] {
            auto self = weak.lock();
            if (!self) return;
            if (tablet)
                self->fullScreenIPadViewTapped();
            else
                self->actionTapped();
        },
        ui::ControlEvent::TouchUpInside);
    codeButton_ = button;
    // Without a host view the button is still kept in codeButton_ but is not shown.
    if (auto host = codeHostView()) host->addSubview(button);
    placeCodeButton();
    // The export size note depends on the drawn code, so the label is refreshed after every
    // successful draw.
    showExportLabel();
    return true;
}

std::shared_ptr<platform::Image> CodeGeneratorViewController::imageForExporting() const {
    return generator_.imageForExporting();
}

void CodeGeneratorViewController::fullScreenIPadViewTapped() {
    // The delegate gets a clone, so its full-screen view does not share the image the button
    // shows. Nothing happens without a delegate or a drawn image.
    if (auto d = delegate(); d && codeImage())
        d->codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(codeImage()->clone());
}

// ---------------------------------------------------------------------------------------------
// Encryption

void CodeGeneratorViewController::encryptTapped() {
    // The flag is toggled first. Switching off drops the encrypted text and redraws the plain code
    // at once.
    generator_.setIsEncryptEnabled(!generator_.isEncryptEnabled());
    if (!generator_.isEncryptEnabled()) {
        generator_.setEncryptedCode(std::nullopt);
        drawCode();
        encryptionChanged();
        return;
    }
    // The plain code stays on screen while the password is asked for.
    auto alert = ui::AlertView::make(L("Password for Encryption"), "", relay_, L("Cancel"), {L("OK")});
    alert->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    // Keeping the text field also marks that a password prompt is open; the dismissal handler
    // ignores reports while it is null.
    encryptionKeyTextField_ = alert->textFieldAtIndex(0);
    // If the alert cannot be shown, the toggle is undone so the state matches the screen.
    if (!alert->show()) {
        encryptionKeyTextField_.reset();
        generator_.setIsEncryptEnabled(false);
    }
}

void CodeGeneratorViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& /*alert*/, int index) {
    if (!encryptionKeyTextField_) return;
    // Holds the controller alive until this handler returns, since drawCode and the variant hooks
    // run inside it.
    auto keep = shared_from_this();
    // The password is used once and not kept.
    const std::string password = encryptionKeyTextField_->text();
    encryptionKeyTextField_.reset();
    // Index 1 is "OK", with "Cancel" at 0. Any other index turns encryption off again; nothing was
    // redrawn when the prompt opened, so the plain code is still on screen.
    if (index != 1) {
        generator_.setIsEncryptEnabled(false);
        generator_.setEncryptedCode(std::nullopt);
        return;
    }
    // A missing encryptor counts as a failure, just like a nullopt or empty result.
    std::optional<std::string> encrypted = encryptor_ ? encryptor_(generator_.code(), password) : std::nullopt;
    if (!encrypted || encrypted->empty()) {
        // A failed encryption is never drawn: the plain code stays, and encryption is off again.
        generator_.setIsEncryptEnabled(false);
        generator_.setEncryptedCode(std::nullopt);
        encryptionChanged();
        showAlert(L("Error"), L("The code could not be encrypted. Please try again."));
        return;
    }
    // The encrypted text is stored before drawCode so the redraw sees it. encryptionChanged then
    // lets the variant update its encrypt image or layout.
    generator_.setEncryptedCode(std::move(encrypted));
    drawCode();
    encryptionChanged();
}

// ---------------------------------------------------------------------------------------------
// The export sheets

void CodeGeneratorViewController::actionTapped() {
    // Without a drawn code no sheet opens.
    if (!codeImage()) return;
    showMainSheet();
}

// On the phone actionSheet_ stays null; only the tablet tracks the open sheet.
void CodeGeneratorViewController::openSheet(const std::shared_ptr<ui::ActionSheet>& sheet) {
    // The tablet's host closes the sheet, or shows it again after a rotation.
    if (isIPad()) actionSheet_ = sheet;
    showSheet(sheet);
}

void CodeGeneratorViewController::showMainSheet() {
    // The order must match MainSheetButton. "Print" is appended only with printing, so "Cancel"
    // lands at index 6 without printing and at 7 with it.
    std::vector<std::string> buttons{L("Save to Camera Roll"), L("Send by Email"),     L("Share on Facebook"),
                                     L("Share on Twitter"),    L("Upload to Dropbox"), L("Copy to Clipboard")};
    if (printingSupported_) buttons.push_back(L("Print"));
    auto sheet = ui::ActionSheet::make("", relay_, std::nullopt, std::nullopt, buttons);
    // addButtonWithTitle returns the new button's index, which makes the last button the cancel
    // button.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(L("Cancel")));
    openSheet(sheet);
}

void CodeGeneratorViewController::showMailTypeSheet() {
    auto sheet = ui::ActionSheet::make(L("Which type to send?"), relay_, std::nullopt, std::nullopt,
                                       {L("PNG Image"), L("Vector Image"), L("Both")});
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(L("Cancel")));
    openSheet(sheet);
}

void CodeGeneratorViewController::showPaperSheet() {
    auto sheet =
        ui::ActionSheet::make(L("Select paper size"), relay_, std::nullopt, std::nullopt, {L("Letter"), "A4", "A5"});
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(L("Cancel")));
    openSheet(sheet);
}

void CodeGeneratorViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& /*sheet*/, int index) {
    // Closed only for a rotation: the host shows the same sheet again.
    if (actionSheetDismissForRotation_) return;
    // Holds the controller for the whole handler, since the chosen export may present screens or
    // drop references.
    auto keep = shared_from_this();
    // The sheet is closed, so the tablet host must no longer see it as open.
    actionSheet_.reset();
    // On the main sheet, each choice either exports at once or flips actionSheetFirstSheet_ and
    // opens a second sheet, whose dismissal returns here.
    if (actionSheetFirstSheet_) {
        switch (index) {
        case kSaveToCameraRoll: saveToCameraRoll(); break;
        case kSendByEmail:
            actionSheetFirstSheet_ = false;
            showMailTypeSheet();
            break;
        case kShareOnFacebook: shareOnFacebook(); break;
        case kShareOnTwitter: shareOnTwitter(); break;
        case kUploadToDropbox:
            if (codeImage()) uploadToDropbox();
            break;
        case kCopyToClipboard: copyToClipboard(); break;
        case kPrint:
            // Example: without printing, "Cancel" is index 6, equal to kPrint, so it falls out
            // here.
            if (!printingSupported_) break;  // the cancel button
            actionSheetFirstSheet_ = false;
            actionSheetDisplayPaperSelection_ = true;
            showPaperSheet();
            break;
        default: break;
        }
        return;
    }
    // Any dismissal of a second sheet, "Cancel" included, makes the next dismissal count as the
    // main sheet again.
    actionSheetFirstSheet_ = true;
    if (actionSheetDisplayPaperSelection_) {
        actionSheetDisplayPaperSelection_ = false;
        // "Cancel" is index 3 on both second sheets, outside the accepted ranges, so it does
        // nothing.
        if (index >= kPaperLetter && index <= kPaperA5) {
            // The paper is stored before print(), which draws the page and sets the printer paper
            // from it.
            codePaperSize_ = index;
            print();
        }
        return;
    }
    if (index >= kMailPNG && index <= kMailBoth) sendMailWithType(index);
}

// ---------------------------------------------------------------------------------------------
// Exports

void CodeGeneratorViewController::setLastExport(std::string where) {
    lastExport_ = std::move(where);
    showExportLabel();
}

std::string CodeGeneratorViewController::exportSizeNote() const {
    return generator_.exportSizeNote(platform::UserDefaults::standard());
}

void CodeGeneratorViewController::showExportLabel() {
    if (!exportLabel_) return;
    // Where the last export went, and the size exports get when the chosen one is too small.
    const std::string note = exportSizeNote();
    // Example: "Saved to x" with no note gives "Saved to x". Only a note gives the note alone.
    // Both present are joined by a newline.
    exportLabel_->setText(lastExport_.empty() || note.empty() ? lastExport_ + note : lastExport_ + "\n" + note);
}

void CodeGeneratorViewController::presentSystemScreen(const std::shared_ptr<ui::ViewController>& screen) {
    // On the tablet the screen is shown as a form sheet.
    if (isIPad()) screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto shown = presentModalViewController(screen, true);
    // A screen that cannot be shown is only logged; the user sees no alert.
    if (!shown) platform::log("generator: cannot show " + screen->className() + ": " + shown.message);
}

void CodeGeneratorViewController::saveToCameraRoll() {
    // Saving uses the export-size image. If that cannot be encoded but a code is drawn, the save
    // counts as failed and opens the photo library. With no code nothing happens.
    auto png = pngOf(imageForExporting());
    if (!png) {
        if (codeImage()) savedToPhotoAlbum(false, "");
        return;
    }
    auto written = ui::writeOutboxFile(ui::ImagePickerController::photoLibraryDir(), "QRCode", "png",
                                       std::string(png->begin(), png->end()));
    if (!written) platform::log("generator: cannot save to the photo album: " + written.error().message);
    // On failure an empty location is passed, and savedToPhotoAlbum opens the picker.
    savedToPhotoAlbum(written.hasValue(), written ? written->string() : "");
}

void CodeGeneratorViewController::savedToPhotoAlbum(bool ok, const std::string& where) {
    if (ok) {
        setLastExport(platform::formatString(L("Saved to %@"), {where}));
        return;
    }
    // The photo library, so that the user sees what the album holds.
    auto picker = ui::ImagePickerController::create();
    (void)picker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    picker->setDelegate(relay_);
    presentSystemScreen(picker);
}

void CodeGeneratorViewController::copyToClipboard() {
    // The image as drawn on screen, not the export size.
    if (auto png = pngOf(codeImage())) {
        platform::Pasteboard::general().setImageData(*png);
        // Nothing is copied and no export is recorded when there is no image or it cannot be
        // encoded.
        setLastExport(L("Copied to the pasteboard"));
    }
}

void CodeGeneratorViewController::sendMailWithType(int type) {
    // Without a mail account only a warning appears, and no composer opens.
    if (!ui::MailComposeViewController::canSendMail()) {
        showAlert(L("Warning"), L("No email accounts are configured on the device. You can't send email unless you "
                                  "configure at least one account."));
        return;
    }
    // The product page comes from the user defaults and is empty when unset.
    const std::string productPage = platform::UserDefaults::standard().stringForKey(kProductPageURLKey).value_or("");
    auto composer = ui::MailComposeViewController::create();
    composer->navigationBar()->setTintColor(kSystemScreenTint);
    composer->setMailComposeDelegate(relay_);
    composer->setMessageBody(generatorMailBody(generator_.code(), isEncryptEnabled(), productPage), true);
    const std::string base = generatorMailBaseName(generatorExportStamp(platform::nowSeconds()));
    // The PNG is attached for the PNG and "Both" types. If encoding fails it is left out silently.
    if (type == kMailPNG || type == kMailBoth) {
        if (auto png = pngOf(imageForExporting())) composer->addAttachmentData(*png, "image/png", base + "png");
    }
    // The SVG is attached only when vector text exists, so "Both" may end up with one attachment
    // or none.
    if ((type == kMailSVG || type == kMailBoth) && !codeVector().empty()) {
        composer->addAttachmentData(std::vector<uint8_t>(codeVector().begin(), codeVector().end()), "image/svg+xml",
                                    base + "svg");
    }
    presentSystemScreen(composer);
}

void CodeGeneratorViewController::mailComposeControllerDidFinish(ui::MailComposeViewController& controller,
                                                                 ui::MailComposeResult result) {
    auto keep = shared_from_this();
    // This is called before the result is checked, so cancelled and failed mails reach it too.
    mailComposerFinished(&controller, result);
    // Only saved or sent mails count toward the sent-code total and the last export.
    if (result != ui::MailComposeResult::Saved && result != ui::MailComposeResult::Sent) return;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger(kSentCodeCountKey, defaults.integerForKey(kSentCodeCountKey) + 1);
    // The export label changes only when the composer reports a written file.
    if (!controller.lastWrittenFile().empty())
        setLastExport(platform::formatString(L("Mail written to %@"), {controller.lastWrittenFile().string()}));
}

void CodeGeneratorViewController::shareOnFacebook() {
    shareWithComposer(SharingService::Facebook, "Facebook");
}

void CodeGeneratorViewController::shareOnTwitter() {
    shareWithComposer(SharingService::Twitter, "Twitter");
}

void CodeGeneratorViewController::shareWithComposer(SharingService service, const std::string& serviceName) {
    if (!codeImage()) return;
    // The picture at the export size, with no text of its own (the user types one).
    auto composer = navigator_ ? navigator_->sharingComposer(service, "", imageForExporting(), isIPad()) : nullptr;
    // A missing navigator and a composer the navigator cannot make both show the not-set-up alert.
    if (!composer) {
        showNotSetUpAlert(serviceName);
        return;
    }
    presentSystemScreen(composer);
}

void CodeGeneratorViewController::print() {
    if (!codeImage()) return;
    // The page is drawn from the on-screen image, not the export-size one, for the paper chosen on
    // the paper sheet.
    auto page = generatorPrintPage(*codeImage(), codePaperSize_);
    auto png = pngOf(page);
    if (!png) {
        showAlert(L("Error"), L("Printing failed. Please make sure that your printer is working correctly."));
        return;
    }
    auto controller = ui::PrintInteractionController::sharedPrintController();
    controller->setPrintingItem(std::move(*png));
    ui::PrintInfo info;
    info.outputType = ui::PrintInfo::OutputType::General;
    // The random source is seeded once and kept across calls. Job names carry a number from 0 to
    // 99, so they can repeat.
    static std::mt19937 random{std::random_device{}()};
    info.jobName = platform::formatString("TesmoraPrint_%i", {static_cast<int>(random() % 100)});
    controller->setPrintInfo(info);
    // The paper of the page that was drawn.
    controller->setPaper(static_cast<ui::PaperSize>(codePaperSize_));
    std::weak_ptr<CodeGeneratorViewController> weak =
        std::static_pointer_cast<CodeGeneratorViewController>(shared_from_this());
    // The completion holds only a weak pointer, so a print dialog that outlives the generator
    // neither keeps it alive nor touches it.
    auto done = [weak](ui::PrintInteractionController& pc, bool completed, const std::string& error) {
        auto self = weak.lock();
        if (!self) return;
        // A cancel, not completed and with no error, shows nothing. A completed job records its
        // output file only when there is one.
        if (!completed && !error.empty()) {
            showAlert(L("Error"), L("Printing failed. Please make sure that your printer is working correctly."));
        } else if (completed && !pc.lastOutputFile().empty()) {
            self->setLastExport(platform::formatString(L("Printed to %@"), {pc.lastOutputFile().string()}));
        }
    };
    // On the tablet the options appear from actionSheetRect_, which the host sets, inside this
    // view.
    auto shown = isIPad() ? controller->presentFromRect(actionSheetRect_, view(), true, done)
                          : controller->presentAnimated(true, done);
    if (!shown) platform::log("generator: cannot show the print options: " + shown.message);
}

void CodeGeneratorViewController::uploadToDropbox() {
    // Without an upload service only the not-set-up alert appears.
    if (!uploadService_) {
        showNotSetUpAlert("Dropbox");
        return;
    }
    auto keep = shared_from_this();
    if (!uploadService_->isLinked()) {
        // The upload starts again when the link comes back, if the generator is still there.
        uploadService_->setUploader(platform::ui::bindWeak(this, &CodeGeneratorViewController::uploadToDropbox));
        uploadService_->linkAccount();
        return;
    }
    // Each upload needs a slot. When none is free, the too-many-uploads alert is shown and nothing
    // is written.
    const std::optional<int> slot = uploadService_->reserveSlot();
    if (!slot) {
        showAlert(L("Error"), L("Upload to Dropbox failed this time. You have too many uploads still in progress. "
                                "Please try again later."));
        return;
    }
    // The base name comes from the current time, made unique by the archive so that repeated
    // uploads do not collide.
    const std::string base = QRCodeArchive::uniqueBaseName(generatorExportStamp(platform::nowSeconds()));
    // The slot is reserved but the upload has not started, so every failure path releases it
    // before alerting.
    auto failed = [&](const std::string& reason) {
        platform::log("generator: upload not started: " + reason);
        uploadService_->releaseSlot(*slot);
        showAlert(L("Error"), platform::formatString(L("Upload to Dropbox failed for file %@. Please try again later."),
                                                     {base + "zip"}));
    };
    // The archive gets the SVG only when vector text exists. The PNG may be nullopt if encoding
    // fails.
    std::optional<std::string> svg;
    if (!codeVector().empty()) svg = codeVector();
    auto archive = QRCodeArchive::write(base, pngOf(imageForExporting()), svg, platform::Paths::tempDir());
    if (!archive) return failed(archive.error().message);
    const std::string name = (*archive)->fileName();
    // The archive goes with the upload: its folder is removed once the upload has ended.
    auto started = uploadService_->startUpload(*slot, {(*archive)->path(), name, *archive});
    if (!started) return failed(started.error().message);
    // The label shows the upload as started; its end is handled by the upload service.
    setLastExport(platform::formatString(L("Uploading %@"), {name}));
}

// ---------------------------------------------------------------------------------------------

void CodeGeneratorViewController::showAlert(const std::string& title, const std::string& message) {
    // The alert has no delegate, so its dismissal never reaches
    // alertViewDidDismissWithButtonIndex.
    ui::AlertView::make(title, message, nullptr, L("OK"))->show();
}

void CodeGeneratorViewController::showNotSetUpAlert(const std::string& service) {
    showAlert(L("Error"), platform::formatString(L("The %@ service is not set up."), {service}));
}

}  // namespace tesmora
