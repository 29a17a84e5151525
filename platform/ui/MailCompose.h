#pragma once
// The system's mail and text-message composers (stand-ins with the platform's roles, results
// and delegates).
//
// MailComposeViewController: a navigation controller showing a compose screen with the fields
// "To", "Cc", "Subject" and the body, and the bar buttons Cancel and Send (Send is enabled while
// there is a recipient). The presenter sets the fields, presents it modally, and dismisses it
// in the delegate's mailComposeControllerDidFinish. Send writes the message (RFC 5322, MIME,
// attachments in base64) into Paths::outboxDir() as a ".eml" file and reports Sent (Failed when
// the file cannot be written). Cancel offers "Delete Draft" (Cancelled), "Save Draft" (Saved;
// the draft is written to the outbox's "Drafts" folder) and "Cancel". Header values are written
// on one line (line ends in them become spaces), so no field can add headers.
//
// MessageComposeViewController: recipients and body, Cancel and Send; Send writes a ".txt"
// file with "To:" and the body into the outbox and reports Sent.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextInput.h"

namespace platform::ui {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;
class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // error: a one-line description for Failed, "" otherwise.
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                                const std::string& error) = 0;
};

struct MailAttachment {
    std::vector<uint8_t> data;
    std::string mimeType;
    std::string fileName;
};

// The parts of a message as written to a file.
struct MailMessage {
    std::string from;
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::string body;
    bool isHTML = false;
    std::vector<MailAttachment> attachments;
    double date = 0;  // seconds since 1970
};
// The RFC 5322 text of the message (CRLF line ends; body and attachments in base64).
std::string formatMailMessage(const MailMessage& m, const std::string& boundarySeed = "");

class MailComposeViewController : public NavigationController, public ActionSheetDelegate {
public:
    // Use create(): the compose screen is set up after construction.
    MailComposeViewController();
    static std::shared_ptr<MailComposeViewController> create();

    // Whether the device has a mail account (a switch for tests and the shell; default true).
    static bool canSendMail();
    static void setCanSendMail(bool v);
    // The From address of written messages (default "user@localhost").
    static void setSenderAddress(std::string address);
    static std::string senderAddress();

    void setMailComposeDelegate(const std::shared_ptr<MailComposeViewControllerDelegate>& d) { mailDelegate_ = d; }
    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return mailDelegate_.lock(); }
    void setToRecipients(const std::vector<std::string>& r);
    void setCcRecipients(const std::vector<std::string>& r);
    void setBccRecipients(const std::vector<std::string>& r);
    void setSubject(const std::string& s);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(std::vector<uint8_t> data, std::string mimeType, std::string fileName);

    // What the screen holds now (the user may have edited it).
    std::vector<std::string> toRecipients() const;
    std::vector<std::string> ccRecipients() const;
    std::vector<std::string> bccRecipients() const { return bcc_; }
    std::string subject() const;
    std::string messageBody() const;
    bool isBodyHTML() const { return html_; }
    const std::vector<MailAttachment>& attachments() const { return attachments_; }
    MailMessage message() const;

    // The user's buttons (the driver can tap "Send" and "Cancel" too).
    Result userSend();
    Result userCancel();
    // The file written by the last Send or Save Draft.
    const std::filesystem::path& lastWrittenFile() const { return lastFile_; }
    std::string className() const override { return "MailComposeViewController"; }

private:
    void build();
    void finish(MailComposeResult r, const std::string& error);
    void updateSendButton();
    std::weak_ptr<MailComposeViewControllerDelegate> mailDelegate_;
    std::shared_ptr<ViewController> screen_;
    std::shared_ptr<TextField> to_, cc_, subject_;
    std::shared_ptr<TextView> body_;
    std::shared_ptr<View> attachmentsView_;
    std::shared_ptr<BarButtonItem> send_;
    std::vector<std::string> bcc_;
    bool html_ = false;
    std::vector<MailAttachment> attachments_;
    std::filesystem::path lastFile_;
    std::shared_ptr<ActionSheet> sheet_;

public:
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;
};

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewController;
class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MessageComposeViewController& controller,
                                                       MessageComposeResult result) = 0;
};

class MessageComposeViewController : public NavigationController {
public:
    MessageComposeViewController();
    static std::shared_ptr<MessageComposeViewController> create();
    // Whether the device can send text messages (a switch; default true).
    static bool canSendText();
    static void setCanSendText(bool v);

    void setMessageComposeDelegate(const std::shared_ptr<MessageComposeViewControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate() const { return delegate_.lock(); }
    void setRecipients(const std::vector<std::string>& r);
    std::vector<std::string> recipients() const;
    void setBody(const std::string& b);
    std::string body() const;

    Result userSend();
    Result userCancel();
    const std::filesystem::path& lastWrittenFile() const { return lastFile_; }
    std::string className() const override { return "MessageComposeViewController"; }

private:
    void build();
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
    std::shared_ptr<ViewController> screen_;
    std::shared_ptr<TextField> to_;
    std::shared_ptr<TextView> body_;
    std::filesystem::path lastFile_;
};

// Writes text into dir under a fresh name "<prefix>-<yyyyMMdd-HHmmss>[-n].<ext>", mode 0600: the
// whole file appears at once, and never in place of another (not even one another process
// writes at the same moment). The written path, or the error.
platform::Expected<std::filesystem::path> writeOutboxFile(const std::filesystem::path& dir, const std::string& prefix,
                                                          const std::string& ext, const std::string& contents);

}  // namespace platform::ui
