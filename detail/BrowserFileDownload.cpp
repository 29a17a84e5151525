/*
 * Fetches a vCard or iCalendar file for the browser and turns its bytes into text.
 * FileDownload::start records the address, limits and a single deadline, then posts fetch to the
 * main run loop. fetch reads a permitted local file directly or starts an HTTP transfer, whose
 * answer reaches answered; answered follows redirections by calling fetch again. Every path ends
 * in finish, which calls the completion handler at most once and never after cancel. Callbacks
 * hold only weak references, so the caller's shared pointer is what keeps a download alive.
 */
#include "detail/BrowserFileDownload.h"

#include <chrono>
#include <fstream>
#include <memory>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/net/Http.h"
#include "platform/ui/WebView.h"

namespace tesmora {

namespace {

// Bytes read strictly in a charset: nothing when a byte sequence is not valid in it.
std::optional<std::string> strictDecode(const std::string& bytes, const char* charset) {
    auto text = platform::decodeStrictly(bytes, charset);
    // A byte-order mark is no part of the text.
    if (text && text->rfind("\xEF\xBB\xBF", 0) == 0) text->erase(0, 3);
    return text;
}

// Only an even number of bytes starting with a big- or little-endian mark counts, so an odd-length
// file is never read as UTF-16 this way.
bool hasUtf16Mark(const std::string& bytes) {
    return bytes.size() >= 2 && bytes.size() % 2 == 0 &&
           (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0);
}

// ASCII in which "\uXXXX" stands for a UTF-16 unit.
std::optional<std::string> nonLossyAscii(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Any byte of 0x80 or above means the bytes are not ASCII, so this reading fails.
        if (c >= 0x80) return std::nullopt;
        if (c == '\\' && i + 5 < bytes.size() && bytes[i + 1] == 'u') {
            const std::string hex = bytes.substr(i + 2, 4);
            if (hex.size() == 4 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                units.push_back(static_cast<char16_t>(std::stoi(hex, nullptr, 16)));
                i += 5;
                continue;
            }
        }
        units.push_back(c);
    }
    return platform::fromUtf16(units);
}

// The charset named by the file itself: its first CHARSET parameter.
std::string fileCharset(const std::string& bytes) {
    // Matches a property parameter such as ";CHARSET=UTF-8" or ";CHARSET="Shift_JIS""
    // case-insensitively; the opening quote is optional and only the name is captured.
    static const platform::Regex pattern(";CHARSET=\"?([A-Za-z0-9_.:-]+)", platform::kRegexCaseInsensitive);
    // Only the ASCII bytes matter for the parameter; the rest may be in any charset.
    std::string ascii;
    ascii.reserve(std::min<std::size_t>(bytes.size(), 65536));
    // Only the first 64 KiB are searched, and each non-ASCII byte becomes "?" so multi-byte
    // sequences cannot form or hide a match.
    for (std::size_t i = 0; i < bytes.size() && i < 65536; ++i)
        ascii += static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?';
    auto m = pattern.firstMatch(ascii);
    return m && m->group(1) ? *m->group(1) : std::string();
}

// Example: "text/vcard; Charset="utf-8"; x=1" gives utf-8. The parameter is found in a lowered
// copy, cut at the next ";", trimmed, and its quotes removed. No charset parameter gives an empty
// string.
std::string charsetOf(const std::string& contentType) {
    const std::string low = platform::toLower(contentType);
    const std::size_t at = low.find("charset=");
    if (at == std::string::npos) return "";
    std::string v = contentType.substr(at + 8);
    v = v.substr(0, v.find(';'));
    v = platform::trimWhitespace(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
    return v;
}

FileDownloadOutcome failed(FileDownloadFailure f) {
    FileDownloadOutcome o;
    o.failure = f;
    return o;
}

// A file no charset can read becomes InvalidFile; otherwise leading and trailing whitespace and
// newlines are trimmed off the text.
FileDownloadOutcome decoded(const std::string& bytes, const std::string& charset) {
    auto text = decodeDownloadedFile(bytes, charset);
    if (!text) return failed(FileDownloadFailure::InvalidFile);
    FileDownloadOutcome o;
    o.text = platform::trimWhitespaceAndNewlines(*text);
    return o;
}

}  // namespace

// Maps each failure to its localized message; the final return covers values outside the
// enumeration.
std::string fileDownloadFailureMessage(FileDownloadFailure failure) {
    switch (failure) {
    case FileDownloadFailure::Network:
        return platform::L("Could not download the file from the remote server. A network connection error occurred.");
    case FileDownloadFailure::NotFound:
        return platform::L("Could not download the file from the remote server. The file was not found.");
    case FileDownloadFailure::Server:
        return platform::L("Could not download the file from the remote server. A server error occurred.");
    case FileDownloadFailure::Unknown:
        return platform::L("Could not download the file from the remote server. An unknown error occurred.");
    case FileDownloadFailure::InvalidFile:
        return platform::L("The downloaded file is not a valid vCard or iCalendar file.");
    case FileDownloadFailure::TooLarge:
        return platform::L("Could not download the file from the remote server. The file is too large.");
    }
    return "";
}

// The address is lowered before matching. It must start with http, https or file and end in one of
// the extensions, optionally followed by a query.
bool isContactOrCalendarFileURL(const std::string& url) {
    static const platform::Regex pattern("\\A(https?|file)://.*\\.(vcf|vcard|vCrd|ics)(\\?.*)?$",
                                         platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    return pattern.matches(platform::toLower(url));
}

std::optional<std::string> decodeDownloadedFile(const std::string& bytes, const std::string& answerCharset) {
    // An empty file counts as unreadable.
    if (bytes.empty()) return std::nullopt;
    // The server's charset goes first, then byte-order marks, then the file's own CHARSET
    // parameter. Each is tried strictly and passed over when it fails.
    if (!answerCharset.empty())
        if (auto t = strictDecode(bytes, answerCharset.c_str())) return t;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        if (auto t = strictDecode(bytes, "UTF-8")) return t;
    if (hasUtf16Mark(bytes))
        if (auto t = strictDecode(bytes, "UTF-16")) return t;
    if (const std::string declared = fileCharset(bytes); !declared.empty())
        if (auto t = strictDecode(bytes, declared.c_str())) return t;
    // The list. ISO Latin 1 reads every byte, so the entries after it serve only when it is
    // missing; the UTF-16 entry stands before it so that a file with a byte-order mark is read.
    static const char* const kList[] = {"UTF-8",        "US-ASCII",     "non-lossy ASCII", "UTF-16 with mark",
                                        "ISO-8859-1",   "ISO-8859-2",   "windows-1251",    "windows-1252",
                                        "windows-1253", "windows-1254", "windows-1250",    "Shift_JIS",
                                        "EUC-JP",       "ISO-2022-JP",  "macintosh"};
    // The two pseudo names select the local readers, and every other entry is decoded strictly as
    // a charset; the first reading that succeeds wins.
    for (const char* name : kList) {
        std::optional<std::string> t;
        if (std::string(name) == "non-lossy ASCII")
            t = nonLossyAscii(bytes);
        else if (std::string(name) == "UTF-16 with mark")
            t = hasUtf16Mark(bytes) ? strictDecode(bytes, "UTF-16") : std::nullopt;
        else
            t = strictDecode(bytes, name);
        if (t) return t;
    }
    return std::nullopt;
}

struct FileDownload::Private {
    std::string current;  // the address being fetched (after the redirections so far)
    std::string originURL;
    std::filesystem::path fileRoot;
    FileDownloadLimits limits;
    // One deadline for the whole download, redirections included.
    std::chrono::steady_clock::time_point deadline;
    // Redirections followed so far, checked against limits.maxRedirects.
    int hops = 0;
    Done done;
    // The transfer in flight, if any; reset when its answer arrives or the download finishes.
    std::shared_ptr<platform::net::Transfer> transfer;
    // Set by cancel, so that finish reports nothing.
    bool cancelled = false;
};

FileDownload::FileDownload() : d_(std::make_unique<Private>()) {}

// Destroying the object stops a transfer still running; its callback holds only a weak reference
// and finds nothing to call.
FileDownload::~FileDownload() {
    if (d_->transfer) d_->transfer->cancel();
}

std::shared_ptr<FileDownload> FileDownload::start(const std::string& url, const std::string& originURL,
                                                  const std::filesystem::path& fileRoot, Done done,
                                                  const FileDownloadLimits& limits) {
    std::shared_ptr<FileDownload> download(new FileDownload());
    Private& d = *download->d_;
    d.current = url;
    d.originURL = originURL;
    d.fileRoot = fileRoot;
    d.limits = limits;
    // timeoutSeconds is a double converted to steady_clock ticks. The deadline is fixed here, so
    // later hops get only the time left.
    d.deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(limits.timeoutSeconds));
    d.done = std::move(done);
    // Started on the next turn, so that the caller has the object before anything is reported.
    std::weak_ptr<FileDownload> weak = download;
    platform::RunLoop::main().post([weak] {
        if (auto me = weak.lock()) me->fetch();
    });
    return download;
}

// Dropping done, besides setting cancelled, releases whatever the handler captured right away.
void FileDownload::cancel() {
    d_->cancelled = true;
    d_->done = nullptr;
    if (d_->transfer) d_->transfer->cancel();
}

void FileDownload::finish(FileDownloadOutcome outcome) {
    // finished_ makes finish run once; an outcome arriving later is dropped.
    if (finished_) return;
    finished_ = true;
    d_->transfer.reset();
    // The handler is moved out before it is called, so it runs at most once even if it calls back
    // into this object.
    auto done = std::move(d_->done);
    if (done && !d_->cancelled) done(std::move(outcome));
}

void FileDownload::fetch() {
    Private& d = *d_;
    // A cancelled or finished download starts nothing, including on the redirection path.
    if (d.cancelled || finished_) return;
    const std::string scheme = platform::urlScheme(d.current);
    if (scheme == "file") {
        // Only a file the web view permits for this origin and root is read; anything else is
        // reported as Unknown.
        auto file = platform::ui::WebView::permittedFile(d.current, d.originURL, d.fileRoot);
        if (!file) return finish(failed(FileDownloadFailure::Unknown));
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec)) return finish(failed(FileDownloadFailure::NotFound));
        // The size is checked before reading. If it cannot be found, file_size with an error code
        // returns the largest value, which counts as too large.
        if (std::filesystem::file_size(*file, ec) > d.limits.maxBytes)
            return finish(failed(FileDownloadFailure::TooLarge));
        std::ifstream in(*file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A read error counts as a missing file. A local file carries no charset header, so
        // decoding starts from byte-order marks.
        if (in.bad()) return finish(failed(FileDownloadFailure::NotFound));
        return finish(decoded(bytes, ""));
    }
    if (scheme != "http" && scheme != "https") return finish(failed(FileDownloadFailure::Unknown));
    // mayConnect is asked on every hop, redirections included.
    if (!platform::ui::WebView::mayConnect(d.current)) return finish(failed(FileDownloadFailure::Network));
    // Seconds left before the deadline become this transfer's timeout, so all hops share one
    // budget.
    const double left = std::chrono::duration<double>(d.deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return finish(failed(FileDownloadFailure::Network));
    platform::net::Request request;
    request.url = d.current;
    request.headers = {{"Accept", "text/vcard, text/x-vcard, text/calendar, text/plain;q=0.8, */*;q=0.5"}};
    request.maxBodyBytes = d.limits.maxBytes;
    // shared_from_this needs the object to be owned by a shared_ptr, as start arranges; the
    // callback keeps only a weak one.
    std::weak_ptr<FileDownload> weak = shared_from_this();
    d.transfer = platform::net::Http::start(std::move(request), left,
                                            [weak](platform::Expected<platform::net::Response> answer) {
                                                if (auto me = weak.lock()) me->answered(std::move(answer));
                                            });
}

void FileDownload::answered(platform::Expected<platform::net::Response> answer) {
    Private& d = *d_;
    d.transfer.reset();
    if (!answer) {
        // A transfer error of kind TooLarge is reported as TooLarge, and every other transfer
        // error as Network.
        return finish(failed(answer.error().kind == platform::Error::Kind::TooLarge ? FileDownloadFailure::TooLarge
                                                                                    : FileDownloadFailure::Network));
    }
    const int status = answer->status;
    // A 3xx answer is followed only with a non-empty Location that resolves against the current
    // address.
    if (status >= 300 && status < 400) {
        auto location = answer->header("Location");
        if (!location || location->empty()) return finish(failed(FileDownloadFailure::Server));
        auto next = platform::net::Http::resolveReference(d.current, *location);
        if (!next) return finish(failed(FileDownloadFailure::Server));
        const std::string nextScheme = platform::urlScheme(*next);
        // Redirections may lead only to http or https, so a server cannot send the download to a
        // local file.
        if (nextScheme != "http" && nextScheme != "https") return finish(failed(FileDownloadFailure::Unknown));
        // Example: with maxRedirects 5 the sixth redirection fails, since hops is 1 on the first.
        if (++d.hops > d.limits.maxRedirects) return finish(failed(FileDownloadFailure::Network));
        d.current = *next;
        // fetch runs again at once with the new address and the time still left.
        fetch();
        return;
    }
    if (status == 404) return finish(failed(FileDownloadFailure::NotFound));
    // 404 is told apart; any other answer that is not ok is a server failure.
    if (!answer->ok()) return finish(failed(FileDownloadFailure::Server));
    // A missing Content-Type gives an empty charset, leaving the choice to decodeDownloadedFile.
    finish(decoded(answer->body, charsetOf(answer->header("Content-Type").value_or(""))));
}

}  // namespace tesmora
