#pragma once
// The browser's download of a contact-card or calendar file: an http, https or file address
// whose name ends in .vcf, .vcard, .vcrd or .ics (a query may follow) is not shown as a page
// but fetched, turned into text and handed to the content parser.
//
// Limits: at most 5 MB, 10 seconds in all, 5 redirections (each to http or https), and only a
// 2xx answer is read. A file address is read only from the application's resources and never
// for a page or redirection that came over http(s) or data (platform::ui::WebView's rule).
//
// The download runs in the background (FileDownload::start); its outcome arrives on the main
// run loop, so the application goes on while a slow server answers.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/Http.h"

namespace tesmora {

// Why a download gave no text; each has the message of its alert (titled "Error").
enum class FileDownloadFailure {
    Network,      // no connection, a time-out, too many redirections
    NotFound,     // status 404, or no such file
    Server,       // any other status that is not 2xx
    Unknown,      // neither an HTTP answer nor a readable file (another scheme, a refused file)
    InvalidFile,  // no text in any encoding, or neither a card nor an event
    TooLarge,     // larger than allowed
};
std::string fileDownloadFailureMessage(FileDownloadFailure failure);

struct FileDownloadLimits {
    std::size_t maxBytes = 5 * 1024 * 1024;
    double timeoutSeconds = 10;
    int maxRedirects = 5;
};

struct FileDownloadOutcome {
    std::optional<std::string> text;  // trimmed of white space and line ends
    FileDownloadFailure failure = FileDownloadFailure::Unknown;
};

// Whether the browser downloads the address instead of showing it.
bool isContactOrCalendarFileURL(const std::string& url);

// One download of a contact or calendar file.
class FileDownload : public std::enable_shared_from_this<FileDownload> {
public:
    using Done = std::function<void(FileDownloadOutcome)>;

    // Fetches and decodes the file in the background; `done` runs on the main run loop, never
    // inside start() and never after cancel(). `originURL` is the page or redirection that asked
    // for it ("" for the browser's first address); `fileRoot` the folder file addresses may be
    // read from.
    static std::shared_ptr<FileDownload> start(const std::string& url, const std::string& originURL,
                                               const std::filesystem::path& fileRoot, Done done,
                                               const FileDownloadLimits& limits = {});
    void cancel();
    bool isFinished() const { return finished_; }

    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;
    ~FileDownload();

private:
    struct Private;
    FileDownload();
    void fetch();
    void answered(platform::Expected<platform::net::Response> answer);
    void finish(FileDownloadOutcome outcome);
    std::unique_ptr<Private> d_;
    bool finished_ = false;
};

// The bytes as text: in the charset the answer named, else the file's own (a byte-order mark, or
// the first CHARSET parameter of a card), else the first encoding of the list that reads them —
// UTF-8, ASCII, non-lossy ASCII, UTF-16 with a byte-order mark, ISO Latin 1 (which reads any
// bytes), ISO Latin 2, Windows-1251, -1252, -1253, -1254, -1250, Shift JIS, EUC-JP, ISO-2022-JP,
// Mac OS Roman. Nothing when none does (an empty file).
std::optional<std::string> decodeDownloadedFile(const std::string& bytes, const std::string& answerCharset);

}  // namespace tesmora
