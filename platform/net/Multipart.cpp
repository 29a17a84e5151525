/*
 * Builds multipart/form-data bodies from the parts that addField and addFile collect, in the order
 * they were added. encode first refuses any part whose header text could break out of its quoted
 * value or its header line. It then settles on a boundary that boundaryFits confirms is absent
 * from every part. Only then does it write each part as a delimiter line, its headers, a blank
 * line and its data, and close with the final delimiter. A text field gets only
 * Content-Disposition; a file adds its filename, an optional Content-Type and a binary transfer
 * encoding.
 */
#include "platform/net/Multipart.h"

#include "platform/net/OAuth.h"

namespace platform::net {

namespace {

// Header values of a part are ours, but are checked all the same: nothing that ends the quoted
// value or the header line.
bool isSafeHeaderText(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Every control byte (CR, LF and tab among them), DEL, the double quote and the backslash
        // are refused. Bytes from 0x80 up pass, so UTF-8 names are allowed.
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
}

constexpr const char* kLineEnd = "\r\n";

}  // namespace

void MultipartForm::addField(std::string name, std::string value) {
    parts_.push_back({std::move(name), "", "", std::move(value)});
}

void MultipartForm::addFile(std::string name, std::string fileName, std::string contentType, std::string data) {
    parts_.push_back({std::move(name), std::move(fileName), std::move(contentType), std::move(data)});
}

bool MultipartForm::boundaryFits(std::string_view boundary) const {
    // An empty boundary would match everywhere, so it never fits, and encode draws a random one
    // instead.
    if (boundary.empty()) return false;
    for (const auto& part : parts_)
        if (part.data.find(boundary) != std::string::npos || part.name.find(boundary) != std::string::npos ||
            part.fileName.find(boundary) != std::string::npos)
            return false;
    return true;
}

Expected<MultipartForm::Body> MultipartForm::encode(std::string preferredBoundary) const {
    for (const auto& part : parts_)
        if (part.name.empty() || !isSafeHeaderText(part.name) || !isSafeHeaderText(part.fileName) ||
            !isSafeHeaderText(part.contentType))
            return unexpected(Error::Kind::Invalid, "a part's name or type cannot go into its header");
    std::string boundary = std::move(preferredBoundary);
    // A random boundary of 32 hex digits is all but certain to fit at once.
    while (!boundaryFits(boundary)) boundary = "mime_content_boundary_" + randomHex(16);

    Body body;
    body.boundary = boundary;
    body.contentType = "multipart/form-data; boundary=" + boundary;
    std::string& out = body.bytes;
    for (const auto& part : parts_) {
        out += "--" + boundary + kLineEnd;
        out += "Content-Disposition: form-data; name=\"" + part.name + "\"";
        // The filename parameter is what turns a part into a file part; the headers below are
        // written only when it is present.
        if (!part.fileName.empty()) out += "; filename=\"" + part.fileName + "\"";
        out += kLineEnd;
        if (!part.fileName.empty()) {
            if (!part.contentType.empty()) out += "Content-Type: " + part.contentType + kLineEnd;
            out += std::string("Content-Transfer-Encoding: binary") + kLineEnd;
        }
        out += kLineEnd;
        out += part.data;
        out += kLineEnd;
    }
    // The closing delimiter has "--" on both sides: with boundary "b" the body ends "--b--\r\n".
    out += "--" + boundary + "--" + kLineEnd;
    return body;
}

}  // namespace platform::net
