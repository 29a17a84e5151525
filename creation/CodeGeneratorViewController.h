#pragma once
// The QR code generator: the shared base of the phone screen (CodeGeneratorViewController_iPhone)
// and the tablet pane (CodeGeneratorViewController_iPad). It draws one code (QRCodeGenerator) as
// the picture of its code button, encrypts it under a password into an "ENC:" text, and exports
// it: the photo album, mail (PNG, SVG or both), the social networks (composers the Navigator
// makes) and the cloud storage (not set up unless the application hands in their services), the
// pasteboard and printing on Letter, A4 or A5 paper.
//
// Openers make a device variant, set the code (and on the tablet the delegate) before the view
// loads, and show it. The settings and colour screens come from the Navigator.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Navigator.h"
#include "creation/CodeGeneratorDelegate.h"
#include "creation/QRCodeGenerator.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

class CloudUpload;

// The button that shows the code. In the text rendering of the screen it draws the code with
// half blocks (two module rows a line, quiet zone included), so that a phone can read the code
// from a terminal.
class CodeImageButton : public platform::ui::Button {
public:
    explicit CodeImageButton(platform::Rect frame) : Button(platform::ui::ButtonType::Custom, frame) {}
    void setModules(int moduleSize, platform::Color foreground, platform::Color background) {
        moduleSize_ = moduleSize;
        foreground_ = foreground;
        background_ = background;
    }
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "CodeImageButton"; }

private:
    int moduleSize_ = 0;
    platform::Color foreground_ = platform::Color::black();
    platform::Color background_ = platform::Color::white();
};

class CodeGeneratorViewController : public platform::ui::ViewController {
public:
    // Paper sizes (codePaperSize) and mail types (sendMailWithType).
    enum PaperSize { kPaperLetter = 0, kPaperA4 = 1, kPaperA5 = 2 };
    enum MailType { kMailPNG = 0, kMailSVG = 1, kMailBoth = 2 };
    // Buttons of the main export sheet by index ("Print" only with printing; "Cancel" last).
    enum MainSheetButton {
        kSaveToCameraRoll = 0,
        kSendByEmail = 1,
        kShareOnFacebook = 2,
        kShareOnTwitter = 3,
        kUploadToDropbox = 4,
        kCopyToClipboard = 5,
        kPrint = 6
    };
    // Encrypts a text under a password into a whole code text; nothing when it fails.
    using Encryptor = std::function<std::optional<std::string>(std::string_view text, std::string_view password)>;

    explicit CodeGeneratorViewController(std::shared_ptr<Navigator> navigator);
    ~CodeGeneratorViewController() override;

    // --- what the opener sets
    const std::string& code() const { return generator_.code(); }
    void setCode(std::string code) { generator_.setCode(std::move(code)); }
    std::shared_ptr<CodeGeneratorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CodeGeneratorDelegate>& d) { delegate_ = d; }
    // The cloud storage's uploads (the navigator's cloudUpload()); without them the upload
    // answers that the service is not set up.
    void setUploadService(std::shared_ptr<CloudUpload> service) { uploadService_ = std::move(service); }
    // The cipher (the application's "ENC:" text unless replaced).
    void setEncryptor(Encryptor encryptor) { encryptor_ = std::move(encryptor); }

    // --- state
    const std::optional<std::string>& encryptedCode() const { return generator_.encryptedCode(); }
    bool isEncryptEnabled() const { return generator_.isEncryptEnabled(); }
    bool isIPad() const { return generator_.isIPad(); }
    const std::shared_ptr<platform::Image>& codeImage() const { return generator_.codeImage(); }
    const std::string& codeVector() const { return generator_.codeVector(); }
    const platform::Color& foregroundColor() const { return generator_.foregroundColor(); }
    const platform::Color& backgroundColor() const { return generator_.backgroundColor(); }
    const std::shared_ptr<CodeImageButton>& codeButton() const { return codeButton_; }
    const std::shared_ptr<platform::ui::Label>& encodingLabel() const { return encodingLabel_; }
    const std::shared_ptr<platform::ui::TextField>& encryptionKeyTextField() const { return encryptionKeyTextField_; }
    bool printingSupported() const { return printingSupported_; }
    int codePaperSize() const { return codePaperSize_; }
    bool actionSheetFirstSheet() const { return actionSheetFirstSheet_; }
    bool actionSheetDisplayPaperSelection() const { return actionSheetDisplayPaperSelection_; }
    bool actionSheetDismissForRotation() const { return actionSheetDismissForRotation_; }
    void setActionSheetDismissForRotation(bool v) { actionSheetDismissForRotation_ = v; }
    // The sheet shown now on the tablet (the host closes or shows it again).
    const std::shared_ptr<platform::ui::ActionSheet>& actionSheet() const { return actionSheet_; }
    platform::Rect actionSheetRect() const { return actionSheetRect_; }
    void setActionSheetRect(const platform::Rect& r) { actionSheetRect_ = r; }
    // Where the last export went ("" before any): a file, the pasteboard, an upload.
    const std::string& lastExport() const { return lastExport_; }
    // When the export size chosen in the settings is too small for the drawn code, the size its
    // pictures get instead, as the screen tells it below the code; empty otherwise.
    std::string exportSizeNote() const;

    // --- drawing
    // Draws the code from the settings, the text and the colours; places the new code button.
    // False (after the error alert) when no code can be made.
    virtual bool drawCode();
    // The code image at the export size ("qrcode_pes"); empty when nothing is drawn.
    std::shared_ptr<platform::Image> imageForExporting() const;

    // --- actions
    // The tablet's code and magnify buttons: the host shows the code full screen.
    void fullScreenIPadViewTapped();
    // Switches encryption on (after a password prompt) or off.
    void encryptTapped();
    // Opens the export sheet (nothing without a drawn code).
    void actionTapped();
    void sendMailWithType(int type);
    // The composers with the code's picture (the Navigator makes them), or "The %@ service is
    // not set up.".
    void shareOnFacebook();
    void shareOnTwitter();
    // Packs the code as PNG and SVG into a zip archive and uploads it through the upload service.
    void uploadToDropbox();
    // The colour and settings screens (the device variants show them).
    virtual void displayColorPicker() {}
    virtual void displaySettingsView() {}

    // --- answers of the dialogs (the relay forwards them)
    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index);
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& sheet, int index);
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller,
                                        platform::ui::MailComposeResult result);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "CodeGeneratorViewController"; }

protected:
    class Relay;

    // A button picture of the application's images; a plain badge when there is no such file.
    static std::shared_ptr<platform::Image> buttonImageNamed(const std::string& name);

    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }
    QRCodeGenerator& generator() { return generator_; }
    const std::shared_ptr<Relay>& relay() const { return relay_; }
    void setIsIPad(bool iPad) { generator_.setIsIPad(iPad); }
    void setScreenName(std::string name) { screenName_ = std::move(name); }
    void setForegroundColor(const platform::Color& c) { generator_.setForegroundColor(c); }
    void setBackgroundColor(const platform::Color& c) { generator_.setBackgroundColor(c); }
    void setEncodingLabel(std::shared_ptr<platform::ui::Label> label) { encodingLabel_ = std::move(label); }
    // Shows where the last export went (the device variants add it to their views).
    const std::shared_ptr<platform::ui::Label>& exportLabel() const { return exportLabel_; }

    // --- what the device variants decide
    // The view the code button goes into, and its placement there.
    virtual std::shared_ptr<platform::ui::View> codeHostView() = 0;
    virtual void placeCodeButton() = 0;
    // The screen shows the code's background colour around it (the phone).
    virtual void showCodeBackground(const platform::Color& /*color*/) {}
    // After the drawn text changed by encryption: the phone's encrypt image, the tablet's layout.
    virtual void encryptionChanged() = 0;
    // Shows an export sheet (the phone from the tab bar, the tablet from actionSheetRect).
    virtual void showSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet) = 0;
    // Presents a system screen from the generator (the tablet as a form sheet).
    void presentSystemScreen(const std::shared_ptr<platform::ui::ViewController>& screen);
    void setLastExport(std::string where);
    // The export label: the last export and the export size note.
    void showExportLabel();

private:
    void openSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet);
    void showMainSheet();
    void showMailTypeSheet();
    void showPaperSheet();
    void saveToCameraRoll();
    void copyToClipboard();
    void shareWithComposer(SharingService service, const std::string& serviceName);
    void print();
    void savedToPhotoAlbum(bool ok, const std::string& where);
    static void showAlert(const std::string& title, const std::string& message);
    static void showNotSetUpAlert(const std::string& service);

    std::shared_ptr<Navigator> navigator_;
    QRCodeGenerator generator_;
    std::weak_ptr<CodeGeneratorDelegate> delegate_;
    std::shared_ptr<CloudUpload> uploadService_;
    Encryptor encryptor_;
    std::shared_ptr<Relay> relay_;
    std::string screenName_;

    std::shared_ptr<platform::ui::TextField> encryptionKeyTextField_;
    std::shared_ptr<CodeImageButton> codeButton_;
    std::shared_ptr<platform::ui::Label> encodingLabel_;
    std::shared_ptr<platform::ui::Label> exportLabel_;
    bool printingSupported_ = false;
    int codePaperSize_ = kPaperLetter;
    bool actionSheetFirstSheet_ = true;
    bool actionSheetDisplayPaperSelection_ = false;
    bool actionSheetDismissForRotation_ = false;
    std::shared_ptr<platform::ui::ActionSheet> actionSheet_;
    platform::Rect actionSheetRect_;
    std::string lastExport_;
};

}  // namespace tesmora
