/*
 * Builds mail and text-message composers that "send" by writing files into the outbox folder.
 * formatMailMessage turns a MailMessage into a MIME text with CRLF line ends and base64 parts.
 * Each composer is a navigation controller with one ComposeScreen. Its fields are created and
 * owned by the controller, and the screen's builder adds them when its view loads. Mail Send
 * writes the message and tells the delegate. Mail Cancel opens an action sheet whose choices
 * delete the draft or save it into Drafts. The availability flags and sender address are
 * process-wide.
 */
#include "platform/ui/MailCompose.h"

#include <fstream>
#include <random>

#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
// These are shared by every composer in the process and changed only through the static setters.
bool gCanSendMail = true;
bool gCanSendText = true;
std::string gSender = "user@localhost";

// One line: line ends and other control characters become spaces.
std::string oneLine(const std::string& s) {
    std::string out;
    // Example: "a\r\nBcc: x" becomes "a  Bcc: x", so a value can never begin a new header line.
    for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    return out;
}

// Any byte of 0x80 or above makes the text non-ASCII; every UTF-8 multi-byte character has such
// bytes.
bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// RFC 2047 encoded word for non-ASCII header text.
std::string headerText(const std::string& s) {
    std::string t = oneLine(s);
    if (isAscii(t)) return t;
    // The whole cleaned text becomes a single base64 word, with no splitting into several words.
    return "=?UTF-8?B?" + platform::base64Encode(std::vector<uint8_t>(t.begin(), t.end()), 0) + "?=";
}

// Blank entries are dropped: {" a@x ", "", "b@y"} gives "a@x, b@y".
std::string addressList(const std::vector<std::string>& v) {
    std::string out;
    for (auto& a : v) {
        std::string t = trimWhitespace(oneLine(a));
        if (t.empty()) continue;
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

// Quote, backslash and slash are removed, so a name cannot close the quoted value or carry a path:
// `a"b/c.txt` becomes filename="abc.txt". A name left empty becomes "attachment", and non-ASCII
// names use the filename*= form.
std::string fileNameParam(const std::string& name) {
    std::string t;
    for (char c : oneLine(name))
        if (c != '"' && c != '\\' && c != '/') t += c;
    if (t.empty()) t = "attachment";
    if (isAscii(t)) return "filename=\"" + t + "\"";
    return "filename*=UTF-8''" + percentEncode(t);
}

// Semicolons, quotes and spaces are stripped so the value cannot add parameters. An empty result
// falls back to application/octet-stream.
std::string mimeType(const std::string& m) {
    std::string t;
    for (char c : oneLine(m))
        if (c != ';' && c != '"' && c != ' ') t += c;
    return t.empty() ? "application/octet-stream" : t;
}

// The appended comma flushes the last entry. Commas and semicolons both separate: "a@x; b@y,,"
// gives {"a@x", "b@y"}.
std::vector<std::string> splitRecipients(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text + ",") {
        if (c == ',' || c == ';') {
            std::string t = trimWhitespace(cur);
            if (!t.empty()) out.push_back(t);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

std::string joinRecipients(const std::vector<std::string>& r) {
    return join(r, ", ");
}

class ComposeScreen : public ViewController {
public:
    std::function<void(View&)> builder;
    void loadView() override {
        ViewController::loadView();
        if (builder) builder(*view());
    }
    std::string className() const override { return "ComposeScreen"; }
};
}  // namespace

// Without attachments the body is the only part. Otherwise it becomes the first part of a
// multipart/mixed message, followed by one part per attachment and a closing boundary. Every part
// is base64 with lines of 76.
std::string formatMailMessage(const MailMessage& m, const std::string& boundarySeed) {
    std::string crlf = "\r\n";
    std::string h;
    h += "From: " + headerText(m.from) + crlf;
    if (!m.to.empty()) h += "To: " + addressList(m.to) + crlf;
    if (!m.cc.empty()) h += "Cc: " + addressList(m.cc) + crlf;
    if (!m.bcc.empty()) h += "Bcc: " + addressList(m.bcc) + crlf;
    h += "Subject: " + headerText(m.subject) + crlf;
    h += "Date: " + formatDate(m.date, "EEE, dd MMM yyyy HH:mm:ss Z", "UTC") + crlf;
    // The id comes from the seed, or else from the date in milliseconds (1.5 gives "1500"). It is
    // also the boundary suffix, so distinct seeds give distinct boundaries.
    std::string id = boundarySeed.empty() ? std::to_string(static_cast<long long>(m.date * 1000)) : boundarySeed;
    h += "Message-ID: <" + id + "@tesmora.local>" + crlf;
    h += "MIME-Version: 1.0" + crlf;
    std::string textType = std::string(m.isHTML ? "text/html" : "text/plain") + "; charset=UTF-8";
    std::vector<uint8_t> body(m.body.begin(), m.body.end());
    if (m.attachments.empty()) {
        h += "Content-Type: " + textType + crlf;
        h += "Content-Transfer-Encoding: base64" + crlf + crlf;
        h += platform::base64Encode(body, 76) + crlf;
        return h;
    }
    // The boundary contains '-', which the base64 alphabet lacks, so no encoded line can be
    // mistaken for a boundary line.
    std::string boundary = "tesmora-boundary-" + id;
    h += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + crlf + crlf;
    h += "This is a multi-part message in MIME format." + crlf;
    h += "--" + boundary + crlf;
    h += "Content-Type: " + textType + crlf;
    h += "Content-Transfer-Encoding: base64" + crlf + crlf;
    h += platform::base64Encode(body, 76) + crlf;
    for (auto& a : m.attachments) {
        std::string fn = fileNameParam(a.fileName);
        h += "--" + boundary + crlf;
        h += "Content-Type: " + mimeType(a.mimeType) + crlf;
        h += "Content-Disposition: attachment; " + fn + crlf;
        h += "Content-Transfer-Encoding: base64" + crlf + crlf;
        h += platform::base64Encode(a.data, 76) + crlf;
    }
    h += "--" + boundary + "--" + crlf;
    return h;
}

// The name is the prefix, a UTC time to the second, and the extension.
platform::Expected<std::filesystem::path> writeOutboxFile(const std::filesystem::path& dir, const std::string& prefix,
                                                          const std::string& ext, const std::string& contents) {
    // Private (0600), whole, and under a name no other writer holds: two processes writing at
    // the same second get "-2", "-3" ... instead of replacing each other's mail.
    return writeNewFile(dir, prefix + "-" + formatDate(nowSeconds(), "yyyyMMdd-HHmmss", "UTC"), "." + ext, contents,
                        0600);
}

// --- MailComposeViewController

MailComposeViewController::MailComposeViewController() = default;

bool MailComposeViewController::canSendMail() {
    return gCanSendMail;
}
void MailComposeViewController::setCanSendMail(bool v) {
    gCanSendMail = v;
}
void MailComposeViewController::setSenderAddress(std::string a) {
    gSender = std::move(a);
}
std::string MailComposeViewController::senderAddress() {
    return gSender;
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::create() {
    auto c = std::make_shared<MailComposeViewController>();
    c->build();
    return c;
}

// The fields are created before any view loads, so setters such as setSubject work at once. They
// stack down the screen: three 44-point rows, the body from 132 to 416, and a zero-height
// attachment strip that grows as attachments are added.
void MailComposeViewController::build() {
    to_ = std::make_shared<TextField>(Rect{0, 0, 320, 44});
    to_->setAccessibilityLabel(L("To"));
    to_->setKeyboardType(KeyboardType::EmailAddress);
    cc_ = std::make_shared<TextField>(Rect{0, 44, 320, 44});
    cc_->setAccessibilityLabel(L("Cc"));
    cc_->setKeyboardType(KeyboardType::EmailAddress);
    subject_ = std::make_shared<TextField>(Rect{0, 88, 320, 44});
    subject_->setAccessibilityLabel(L("Subject"));
    body_ = std::make_shared<TextView>(Rect{0, 132, 320, 284});
    body_->setAccessibilityLabel(L("Body"));
    body_->setAutoresizingMask(Autoresizing::FlexibleSize);
    for (auto& f : {to_, cc_, subject_}) f->setAutoresizingMask(Autoresizing::FlexibleWidth);
    attachmentsView_ = std::make_shared<View>(Rect{0, 416, 320, 0});
    attachmentsView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);

    auto screen = std::make_shared<ComposeScreen>();
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    // The closure holds the controller weakly because the controller owns the screen that holds
    // the closure; the same applies to the buttons and targets below.
    screen->builder = [weak](View& v) {
        auto self = weak.lock();
        if (!self) return;
        for (auto& f : {self->to_, self->cc_, self->subject_}) v.addSubview(f);
        v.addSubview(self->body_);
        v.addSubview(self->attachmentsView_);
    };
    screen->setTitle(L("New Message"));
    auto cancel = BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [weak]() {
        if (auto s = weak.lock()) s->userCancel();
    });
    send_ = BarButtonItem::withTitle(L("Send"), BarButtonItemStyle::Done, [weak]() {
        if (auto s = weak.lock()) s->userSend();
    });
    screen->navigationItem()->setLeftBarButtonItem(cancel);
    screen->navigationItem()->setRightBarButtonItem(send_);
    screen_ = screen;
    // Edits to To re-check whether Send is enabled; edits to Subject retitle the screen, with "New
    // Message" when empty.
    to_->addTarget(
        [weak]() {
            if (auto s = weak.lock()) s->updateSendButton();
        },
        ControlEvent::EditingChanged);
    subject_->addTarget(
        [weak]() {
            if (auto s = weak.lock()) {
                std::string t = s->subject_->text();
                s->screen_->setTitle(t.empty() ? L("New Message") : t);
            }
        },
        ControlEvent::EditingChanged);
    setViewControllers({screen_});
    // With no recipients yet, Send starts disabled.
    updateSendButton();
}

void MailComposeViewController::updateSendButton() {
    // Bcc recipients count even though no field shows them.
    if (send_) send_->setEnabled(!toRecipients().empty() || !ccRecipients().empty() || !bcc_.empty());
}

void MailComposeViewController::setToRecipients(const std::vector<std::string>& r) {
    to_->setText(joinRecipients(r));
    updateSendButton();
}
void MailComposeViewController::setCcRecipients(const std::vector<std::string>& r) {
    cc_->setText(joinRecipients(r));
    updateSendButton();
}
void MailComposeViewController::setBccRecipients(const std::vector<std::string>& r) {
    bcc_ = r;
    updateSendButton();
}
void MailComposeViewController::setSubject(const std::string& s) {
    subject_->setText(s);
    screen_->setTitle(s.empty() ? L("New Message") : s);
}
void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    body_->setText(body);
    html_ = isHTML;
}

void MailComposeViewController::addAttachmentData(std::vector<uint8_t> data, std::string mime, std::string name) {
    // The label is placed before push_back, so size() is its index. The third attachment gets y =
    // 44, and the strip grows to 66.
    auto label = std::make_shared<Label>(Rect{10, 22.0 * static_cast<double>(attachments_.size()), 300, 22});
    label->setText(L("Attachment") + ": " + name + " (" + mime + ", " + std::to_string(data.size()) + " bytes)");
    attachmentsView_->addSubview(label);
    Rect f = attachmentsView_->frame();
    attachmentsView_->setFrame({f.x(), f.y(), f.width(), 22.0 * static_cast<double>(attachments_.size() + 1)});
    attachments_.push_back({std::move(data), std::move(mime), std::move(name)});
}

std::vector<std::string> MailComposeViewController::toRecipients() const {
    return splitRecipients(to_->text());
}
std::vector<std::string> MailComposeViewController::ccRecipients() const {
    return splitRecipients(cc_->text());
}
std::string MailComposeViewController::subject() const {
    return subject_->text();
}
std::string MailComposeViewController::messageBody() const {
    return body_->text();
}

// Recipients are split again from the field text, and the date is taken at call time.
MailMessage MailComposeViewController::message() const {
    MailMessage m;
    m.from = gSender;
    m.to = toRecipients();
    m.cc = ccRecipients();
    m.bcc = bcc_;
    m.subject = subject();
    m.body = messageBody();
    m.isHTML = html_;
    m.attachments = attachments_;
    m.date = nowSeconds();
    return m;
}

void MailComposeViewController::finish(MailComposeResult r, const std::string& error) {
    // The delegate may release the controller; keep holds it until the callback returns.
    auto keep = shared_from_this();
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinish(*this, r, error);
}

Result MailComposeViewController::userSend() {
    // A disabled Send fails without telling the delegate.
    if (send_ && !send_->isEnabled()) return Result::failure("the message has no recipient");
    view()->endEditing(true);
    // The counter is shared by all mail composers in the process. The seed is date seconds plus
    // ".N", so two sends in the same second still get distinct ids.
    static int counter = 0;
    auto m = message();
    auto path = writeOutboxFile(
        Paths::outboxDir(), "mail", "eml",
        formatMailMessage(m, std::to_string(static_cast<long long>(m.date)) + "." + std::to_string(++counter)));
    // A write failure reaches both the delegate (Failed) and the caller.
    if (!path) {
        finish(MailComposeResult::Failed, path.error().message);
        return Result::failure(path.error().message);
    }
    lastFile_ = *path;
    finish(MailComposeResult::Sent, "");
    return Result::success();
}

Result MailComposeViewController::userCancel() {
    view()->endEditing(true);
    // The sheet has Cancel, the destructive "Delete Draft" and "Save Draft"; this controller is
    // its delegate.
    sheet_ = ActionSheet::make("", sharedAs<ActionSheetDelegate>(), L("Cancel"), L("Delete Draft"), {L("Save Draft")});
    // On a tablet with a left bar item the sheet opens from that item; otherwise it opens in the
    // view.
    Result r = Screen::main().isTablet() && screen_->navigationItem()->leftBarButtonItem()
                   ? sheet_->showFromBarButtonItem(screen_->navigationItem()->leftBarButtonItem(), true)
                   : sheet_->showInView(view());
    if (!r) {
        // Not on screen: cancel at once.
        sheet_.reset();
        finish(MailComposeResult::Cancelled, "");
    }
    return Result::success();
}

// Delete Draft reports Cancelled, and Save Draft writes into the Drafts subfolder. Any other
// index, such as the sheet's Cancel, only closes the sheet and leaves the composer open.
void MailComposeViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    auto keep = shared_from_this();
    if (index == sheet.destructiveButtonIndex()) {
        finish(MailComposeResult::Cancelled, "");
    } else if (index == sheet.firstOtherButtonIndex()) {
        // This counter is separate from the one in userSend; drafts get seeds "draft.1",
        // "draft.2", and so on.
        static int counter = 0;
        auto m = message();
        auto path = writeOutboxFile(Paths::outboxDir() / "Drafts", "draft", "eml",
                                    formatMailMessage(m, "draft." + std::to_string(++counter)));
        if (path) {
            lastFile_ = *path;
            finish(MailComposeResult::Saved, "");
        } else {
            finish(MailComposeResult::Failed, path.error().message);
        }
    }
    sheet_.reset();
}

// --- MessageComposeViewController

MessageComposeViewController::MessageComposeViewController() = default;
bool MessageComposeViewController::canSendText() {
    return gCanSendText;
}
void MessageComposeViewController::setCanSendText(bool v) {
    gCanSendText = v;
}

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::create() {
    auto c = std::make_shared<MessageComposeViewController>();
    c->build();
    return c;
}

// Unlike the mail composer, Send sits on the left and Cancel on the right. Send is never disabled;
// userSend checks for recipients instead.
void MessageComposeViewController::build() {
    to_ = std::make_shared<TextField>(Rect{0, 0, 320, 44});
    to_->setAccessibilityLabel(L("To"));
    to_->setKeyboardType(KeyboardType::PhonePad);
    to_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    body_ = std::make_shared<TextView>(Rect{0, 44, 320, 372});
    body_->setAccessibilityLabel(L("Message"));
    body_->setAutoresizingMask(Autoresizing::FlexibleSize);
    auto screen = std::make_shared<ComposeScreen>();
    std::weak_ptr<MessageComposeViewController> weak =
        std::static_pointer_cast<MessageComposeViewController>(shared_from_this());
    screen->builder = [weak](View& v) {
        auto self = weak.lock();
        if (!self) return;
        v.addSubview(self->to_);
        v.addSubview(self->body_);
    };
    screen->setTitle(L("New Message"));
    screen->navigationItem()->setRightBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [weak]() {
            if (auto s = weak.lock()) s->userCancel();
        }));
    screen->navigationItem()->setLeftBarButtonItem(
        BarButtonItem::withTitle(L("Send"), BarButtonItemStyle::Done, [weak]() {
            if (auto s = weak.lock()) s->userSend();
        }));
    screen_ = screen;
    setViewControllers({screen_});
}

void MessageComposeViewController::setRecipients(const std::vector<std::string>& r) {
    to_->setText(joinRecipients(r));
}
std::vector<std::string> MessageComposeViewController::recipients() const {
    return splitRecipients(to_->text());
}
void MessageComposeViewController::setBody(const std::string& b) {
    body_->setText(b);
}
std::string MessageComposeViewController::body() const {
    return body_->text();
}

// The text is a To line, a UTC timestamp, a blank line and the body. With no recipients it fails
// without telling the delegate. A write failure still reports Failed to the delegate.
Result MessageComposeViewController::userSend() {
    auto keep = shared_from_this();
    auto r = recipients();
    if (r.empty()) return Result::failure("the message has no recipient");
    // oneLine keeps the joined recipients on the To line whatever they contain.
    std::string text = "To: " + oneLine(joinRecipients(r)) + "\n";
    text += "Date: " + formatDate(nowSeconds(), "yyyy-MM-dd'T'HH:mm:ss'Z'", "UTC") + "\n\n";
    text += body() + "\n";
    auto path = writeOutboxFile(Paths::outboxDir(), "message", "txt", text);
    if (path) lastFile_ = *path;
    if (auto d = messageComposeDelegate())
        d->messageComposeViewControllerDidFinish(*this,
                                                 path ? MessageComposeResult::Sent : MessageComposeResult::Failed);
    return path ? Result::success() : Result::failure(path.error().message);
}

// Cancel reports at once; the text composer offers no draft sheet.
Result MessageComposeViewController::userCancel() {
    auto keep = shared_from_this();
    if (auto d = messageComposeDelegate())
        d->messageComposeViewControllerDidFinish(*this, MessageComposeResult::Cancelled);
    return Result::success();
}

}  // namespace platform::ui
