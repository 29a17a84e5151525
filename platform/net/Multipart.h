#pragma once
// Bodies of "multipart/form-data" requests: text fields and files, each part headed by its
// Content-Disposition (and, for a file, its Content-Type and binary transfer encoding), the parts
// separated by a boundary that occurs in none of them.
//
//   MultipartForm form;
//   form.addField("status", text);
//   form.addFile("media[]", "foo", "image/png", pngBytes);
//   auto body = form.encode();             // tries "mime_content_boundary" first
//   request.headers.push_back({"Content-Type", body->contentType});
//   request.body = body->bytes;
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Expected.h"

namespace platform::net {

class MultipartForm {
public:
    // The boundary tried first; another is drawn when it occurs in a part.
    static constexpr const char* kPreferredBoundary = "mime_content_boundary";

    struct Part {
        std::string name;
        std::string fileName;     // empty for a text field
        std::string contentType;  // files only
        std::string data;
    };

    struct Body {
        std::string boundary;
        std::string contentType;  // "multipart/form-data; boundary=..."
        std::string bytes;
    };

    void addField(std::string name, std::string value);
    void addFile(std::string name, std::string fileName, std::string contentType, std::string data);
    const std::vector<Part>& parts() const { return parts_; }

    // The body with the preferred boundary, or a fresh random one when the preferred one occurs
    // in a part's data. Fails (Invalid) when a name, file name or content type holds a quote, a
    // line end or a control character.
    Expected<Body> encode(std::string preferredBoundary = kPreferredBoundary) const;

    // Whether the boundary can separate these parts (it occurs in no part's data or headers).
    bool boundaryFits(std::string_view boundary) const;

private:
    std::vector<Part> parts_;
};

}  // namespace platform::net
