#include "detail/BrowserFileDownload.h"

#include <chrono>
#include <fstream>
#include <memory>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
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

bool hasUtf16Mark(const std::string& bytes) {
    return bytes.size() >= 2 && bytes.size() % 2 == 0 &&
           (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0);
}

// ASCII in which "\uXXXX" stands for a UTF-16 unit.
std::optional<std::string> nonLossyAscii(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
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
    static const platform::Regex pattern(";CHARSET=\"?([A-Za-z0-9_.:-]+)", platform::kRegexCaseInsensitive);
    // Only the ASCII bytes matter for the parameter; the rest may be in any charset.
    std::string ascii;
    ascii.reserve(std::min<std::size_t>(bytes.size(), 65536));
    for (std::size_t i = 0; i < bytes.size() && i < 65536; ++i)
        ascii += static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?';
    auto m = pattern.firstMatch(ascii);
    return m && m->group(1) ? *m->group(1) : std::string();
}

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

FileDownloadOutcome decoded(const std::string& bytes, const std::string& charset) {
    auto text = decodeDownloadedFile(bytes, charset);
    if (!text) return failed(FileDownloadFailure::InvalidFile);
    FileDownloadOutcome o;
    o.text = platform::trimWhitespaceAndNewlines(*text);
    return o;
}

}  // namespace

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
    }
    return "";
}

bool isContactOrCalendarFileURL(const std::string& url) {
    static const platform::Regex pattern("\\A(https?|file)://.*\\.(vcf|vcard|vCrd|ics)(\\?.*)?$",
                                         platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    return pattern.matches(platform::toLower(url));
}

std::optional<std::string> decodeDownloadedFile(const std::string& bytes, const std::string& answerCharset) {
    if (bytes.empty()) return std::nullopt;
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

FileDownloadOutcome downloadContactOrCalendarFile(const std::string& url, const std::string& originURL,
                                                  const std::filesystem::path& fileRoot,
                                                  const FileDownloadLimits& limits) {
    const std::string scheme = platform::urlScheme(url);
    if (scheme == "file") {
        auto file = platform::ui::WebView::permittedFile(url, originURL, fileRoot);
        if (!file) return failed(FileDownloadFailure::Unknown);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*file, ec)) return failed(FileDownloadFailure::NotFound);
        if (std::filesystem::file_size(*file, ec) > limits.maxBytes) return failed(FileDownloadFailure::InvalidFile);
        std::ifstream in(*file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return failed(FileDownloadFailure::NotFound);
        return decoded(bytes, "");
    }
    if (scheme != "http" && scheme != "https") return failed(FileDownloadFailure::Unknown);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(limits.timeoutSeconds);
    std::string current = url;
    for (int hop = 0; hop <= limits.maxRedirects; ++hop) {
        if (!platform::ui::WebView::mayConnect(current)) return failed(FileDownloadFailure::Network);
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0) return failed(FileDownloadFailure::Network);
        platform::net::Request request;
        request.url = current;
        request.headers = {{"Accept", "text/vcard, text/x-vcard, text/calendar, text/plain;q=0.8, */*;q=0.5"}};
        request.maxBodyBytes = limits.maxBytes;
        auto answer = platform::net::Http::send(request, left);
        if (!answer) {
            return failed(answer.error().kind == platform::Error::Kind::TooLarge ? FileDownloadFailure::InvalidFile
                                                                                 : FileDownloadFailure::Network);
        }
        const int status = answer->status;
        if (status >= 300 && status < 400) {
            auto location = answer->header("Location");
            if (!location || location->empty()) return failed(FileDownloadFailure::Server);
            auto next = platform::net::Http::resolveReference(current, *location);
            if (!next) return failed(FileDownloadFailure::Server);
            const std::string nextScheme = platform::urlScheme(*next);
            if (nextScheme != "http" && nextScheme != "https") return failed(FileDownloadFailure::Unknown);
            current = *next;
            continue;
        }
        if (status == 404) return failed(FileDownloadFailure::NotFound);
        if (!answer->ok()) return failed(FileDownloadFailure::Server);
        return decoded(answer->body, charsetOf(answer->header("Content-Type").value_or("")));
    }
    return failed(FileDownloadFailure::Network);
}

}  // namespace tesmora
