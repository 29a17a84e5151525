// Request signing by OAuth 1.0a against the published examples, the protocol's encoding, and the
// bodies of multipart requests.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/Multipart.h"
#include "platform/net/OAuth.h"

namespace {

namespace oauth = platform::net::oauth;
using platform::net::MultipartForm;
using platform::net::Request;

// Only the method and URL are set; headers and body keep Request's defaults, so each test adds any
// Content-Type, Authorization or body itself.
Request makeRequest(const std::string& method, const std::string& url) {
    Request r;
    r.method = method;
    r.url = url;
    return r;
}

std::string header(const Request& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "<none>";
}

// The worked example of OAuth Core 1.0 (its appendix A): a signed request for a photo.
TEST(OAuthTest, SignsThePhotoRequestOfThePublishedExample) {
    const oauth::Credentials credentials{"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp",
                                         "pfkkdhi9sl3r4s00"};
    // The nonce and timestamp are passed in explicitly so that the base string, the signature and
    // the header are deterministic and can be compared with fixed text. The query parameters file
    // and size are merged with the protocol parameters and sorted by name, which is why file comes
    // before every oauth_ name and size comes after them.
    const auto base =
        oauth::signatureBaseString("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
                                   oauth::protocolParameters(credentials, "kltj2428dn5320fy", "1191242096"));
    // ASSERT rather than EXPECT, because dereferencing an empty optional in the next check would
    // be undefined behaviour.
    ASSERT_TRUE(base);
    EXPECT_EQ(*base,
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpx95u4j0o4d8s18"
              "%26oauth_nonce%3Dkltj2428dn5320fy%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
              "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
    // Keying the HMAC with both secrets from the credentials must reproduce the signature the
    // example publishes for exactly this base string.
    EXPECT_EQ(oauth::hmacSha1Signature(*base, credentials.consumerSecret, credentials.tokenSecret),
              "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");

    // The stale Basic header checks that sign replaces an existing Authorization header instead of
    // adding a second one.
    Request request = makeRequest("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original");
    request.headers.push_back({"Authorization", "Basic old"});
    ASSERT_TRUE(oauth::sign(request, credentials, "kltj2428dn5320fy", "1191242096"));
    // The header lists the parameters sorted by name, each quoted and percent-encoded. So the "+",
    // "/" and "=" of the signature appear as %2B, %2F and %3D.
    EXPECT_EQ(header(request, "Authorization"),
              "OAuth oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_nonce=\"kltj2428dn5320fy\", "
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_timestamp=\"1191242096\", oauth_token=\"nnpp935s01sl7vtp\", oauth_version=\"1.0\"");
    EXPECT_EQ(request.headers.size(), 1u);  // the old Authorization header was replaced
}

// RFC 5849's example of the base string: query parameters with escapes, a form body with an
// empty value and a "+" blank, a repeated name sorted by value.
TEST(OAuthTest, BuildsTheBaseStringOfTheRfcExample) {
    // oauth_signature and realm are passed in, yet the expected base string holds neither, so
    // signatureBaseString must drop them from the list it is given.
    const std::vector<oauth::Parameter> protocol{{"oauth_consumer_key", "9djdj82h48djs9d2"},
                                                 {"oauth_token", "kkg2d1bg8f75shh5"},
                                                 {"oauth_signature_method", "HMAC-SHA1"},
                                                 {"oauth_timestamp", "137131201"},
                                                 {"oauth_nonce", "7d8f3e4a"},
                                                 {"oauth_signature", "left out"},
                                                 {"realm", "Example"}};
    // "c2" has no "=", so it becomes c2 with an empty value. The "+" in "2+q" decodes to a space,
    // which is encoded as %20 and then again as %2520 in the base string.
    auto body = oauth::parseFormEncoded("c2&a3=2+q");
    ASSERT_TRUE(body);
    std::vector<oauth::Parameter> all = protocol;
    all.insert(all.end(), body->begin(), body->end());
    // The lower-case "post" must come out as "POST". Query values are decoded before being
    // re-encoded twice: b5's "%3D%253D" decodes to "=%3D", is encoded once to "%3D%253D", and is
    // encoded again in the base string to "%253D%25253D".
    const auto base =
        oauth::signatureBaseString("post", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", all);
    ASSERT_TRUE(base);
    // The two a3 entries share a name and are ordered by encoded value: "2%20q" sorts before "a"
    // because the digit sorts before the letter.
    EXPECT_EQ(
        *base,
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540"
        "%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DH"
        "MAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuthTest, EncodesTheWayTheProtocolDoes) {
    // Letters, digits and "-._~" pass through unchanged; every other byte becomes %XX with
    // upper-case hex. A multi-byte UTF-8 character therefore yields one escape per byte, and "*"
    // and "+" are escaped as well. The last case builds the string with an explicit length of 2 so
    // that the NUL byte is part of the input rather than a terminator.
    const std::pair<std::string, std::string> cases[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"-._~", "-._~"},
        {" ", "%20"},
        {"+", "%2B"},
        {"*", "%2A"},
        {"!'()", "%21%27%28%29"},
        {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
        {"100%", "100%25"},
        {"\xC3\xA9", "%C3%A9"},         // é
        {"\xE2\x98\x83", "%E2%98%83"},  // a snowman
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    // Streaming text into the failure message names the input that failed.
    for (const auto& [text, encoded] : cases) EXPECT_EQ(oauth::percentEncode(text), encoded) << text;
}

TEST(OAuthTest, MakesTheBaseStringUriFromAnAddress) {
    // In the cases that are accepted, the scheme and host are lower-cased, port 80 for http and
    // 443 for https is dropped while other ports stay, an empty path becomes "/", and userinfo,
    // query and fragment are removed. Percent escapes and case in the path are kept. An
    // unsupported scheme, an empty host, a port with non-digits, or text that is not an address
    // all give nullopt.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"HTTPS://Host.example:443", "https://host.example/"},
        {"http://user:pw@h.example/p#fragment", "http://h.example/p"},
        {"http://[::1]:8080/a", "http://[::1]:8080/a"},
        {"http://127.0.0.1:4711/1/statuses/update.xml", "http://127.0.0.1:4711/1/statuses/update.xml"},
        {"ftp://files.example/a", std::nullopt},
        {"http:///nohost", std::nullopt},
        {"http://h.example:80x/", std::nullopt},
        {"no address", std::nullopt},
    };
    for (const auto& [url, uri] : cases) EXPECT_EQ(oauth::baseStringURI(url), uri) << url;
}

TEST(OAuthTest, ReadsFormBodiesAndRefusesMalformedEscapes) {
    using Pairs = std::vector<oauth::Parameter>;
    // The empty segment between "&&" is skipped, "b" with no "=" gets an empty value, and both
    // "%3D" and "+" are decoded inside a value.
    EXPECT_EQ(oauth::parseFormEncoded("a=1&&b&c=x%3Dy+z"), (Pairs{{"a", "1"}, {"b", ""}, {"c", "x=y z"}}));
    // "%2B" decodes to a literal "+", unlike a bare "+", which stands for a space.
    EXPECT_EQ(oauth::parseFormEncoded("oauth_token=t%2B1&oauth_token_secret=s"),
              (Pairs{{"oauth_token", "t+1"}, {"oauth_token_secret", "s"}}));
    // An empty body parses to an empty list, not to a failure.
    EXPECT_EQ(oauth::parseFormEncoded(""), Pairs{});
    // The cases refused are a non-hex digit after "%", an escape cut short by the end of the
    // input, "%" with no digits before "=", and a trailing "%".
    for (const char* bad : {"a=%G1", "a=%4", "%=1", "a=b%"}) EXPECT_FALSE(oauth::parseFormEncoded(bad)) << bad;

    // A body with a malformed escape cannot be signed.
    Request request = makeRequest("POST", "https://api.example/1/x");
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = "status=%ZZ";
    // This sign overload takes no nonce or timestamp. It must fail on the unparsable form body
    // before writing anything, so no Authorization header is left behind.
    EXPECT_FALSE(oauth::sign(request, {"k", "s", "", ""}));
    EXPECT_EQ(header(request, "Authorization"), "<none>");
}

// The fields of a form body are signed; a multipart body is not, whatever it holds.
TEST(OAuthTest, SignsFormFieldsButNoMultipartBody) {
    const oauth::Credentials credentials{"key", "secret", "token", "token secret"};
    // Each call builds a fresh request with the same nonce and timestamp, so only the content type
    // and body can make two headers differ.
    auto signatureOf = [&](const std::string& type, const std::string& body) {
        Request request = makeRequest("POST", "https://api.example/1/statuses/update.xml");
        request.headers.push_back({"Content-Type", type});
        request.body = body;
        EXPECT_TRUE(oauth::sign(request, credentials, "nonce", "1000"));
        return header(request, "Authorization");
    };
    // A Content-Type that carries a charset parameter is still treated as a form, so the field
    // values change the signature.
    const std::string form = "application/x-www-form-urlencoded; charset=utf-8";
    EXPECT_NE(signatureOf(form, "status=one"), signatureOf(form, "status=two"));
    const std::string multipart = "multipart/form-data; boundary=b";
    // The multipart bodies differ, yet the headers are equal, so nothing in a multipart body
    // enters the signature.
    EXPECT_EQ(signatureOf(multipart, "--b\r\none"), signatureOf(multipart, "--b\r\ntwo"));
    // Without a token the header names none.
    Request request = makeRequest("POST", "https://api.example/oauth/access_token");
    // With an empty token the header must leave out oauth_token entirely. Checking for "secret"
    // makes sure the consumer secret itself never appears in the header.
    ASSERT_TRUE(oauth::sign(request, {"key", "secret", "", ""}));
    EXPECT_EQ(header(request, "Authorization").find("oauth_token"), std::string::npos);
    EXPECT_EQ(header(request, "Authorization").find("secret"), std::string::npos);
}

// With no part holding the preferred boundary, encode keeps it. Each part opens with "--boundary",
// a field has only a Content-Disposition header, and a file adds filename, Content-Type and binary
// transfer encoding. The file bytes, which include a NUL and CRLF, are copied verbatim, and the
// body closes with "--boundary--".
TEST(MultipartTest, LaysOutFieldsAndFilesWithThePreferredBoundary) {
    MultipartForm form;
    form.addField("status", "Hello \xC3\xA9");
    form.addFile("media[]", "foo", "image/png", std::string("\x89PNG\r\n\0x", 8));
    auto body = form.encode();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->boundary, "mime_content_boundary");
    EXPECT_EQ(body->contentType, "multipart/form-data; boundary=mime_content_boundary");
    EXPECT_EQ(body->bytes, std::string("--mime_content_boundary\r\n"
                                       "Content-Disposition: form-data; name=\"status\"\r\n\r\n"
                                       "Hello \xC3\xA9\r\n"
                                       "--mime_content_boundary\r\n"
                                       "Content-Disposition: form-data; name=\"media[]\"; filename=\"foo\"\r\n"
                                       "Content-Type: image/png\r\n"
                                       "Content-Transfer-Encoding: binary\r\n\r\n") +
                               std::string("\x89PNG\r\n\0x", 8) + "\r\n--mime_content_boundary--\r\n");
}

// A part that holds the preferred boundary gets a body with another one, found in no part.
TEST(MultipartTest, DrawsAnotherBoundaryWhenAPartHoldsIt) {
    // Each text holds the preferred boundary in a different place: with the closing dashes, bare,
    // or as a whole forged part header. The file content "mime_content_boundary_0" holds that same
    // text as well.
    for (const std::string& text :
         {std::string("see --mime_content_boundary--"), std::string("mime_content_boundary"),
          std::string("x\r\n--mime_content_boundary\r\nContent-Disposition: form-data; name=\"evil\"")}) {
        MultipartForm form;
        form.addField("status", text);
        form.addFile("media[]", "foo", "image/png", "mime_content_boundary_0");
        auto body = form.encode();
        ASSERT_TRUE(body);
        EXPECT_NE(body->boundary, "mime_content_boundary");
        // boundaryFits is how the test confirms the drawn boundary occurs in no part of this form.
        EXPECT_TRUE(form.boundaryFits(body->boundary));
        EXPECT_EQ(body->contentType, "multipart/form-data; boundary=" + body->boundary);
        // Exactly the three delimiters of two parts.
        std::size_t count = 0;
        // Searching from at + 1 after each hit counts every occurrence of "--boundary", so any
        // copy inside a part would push the count above the two openers plus the closer.
        for (auto at = body->bytes.find("--" + body->boundary); at != std::string::npos;
             at = body->bytes.find("--" + body->boundary, at + 1))
            ++count;
        EXPECT_EQ(count, 3u);
    }
}

TEST(MultipartTest, RefusesNamesThatWouldBreakAPartHeader) {
    // A quote, CR/LF, or an empty field name, and a quote or newline in a file name, are each
    // refused by encode rather than written into a part header.
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
             {"a\"b", ""}, {"a\r\nX-Evil: 1", ""}, {"", ""}, {"media", "f\"oo"}, {"media", "f\noo"}}) {
        MultipartForm form;
        if (file.empty())
            form.addField(name, "v");
        else
            form.addFile(name, file, "image/png", "data");
        EXPECT_FALSE(form.encode()) << name << " " << file;
    }
}

}  // namespace
