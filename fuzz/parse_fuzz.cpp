// libFuzzer target: any text through the content parser (every kind's case and reader behind it),
// and the same text straight into the vCard and VEVENT readers and their line-level helpers.
//
// Build with clang: cmake -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
// -DTESMORA_BUILD_FUZZ=ON -DTESMORA_BUILD_TESTS=OFF -DTESMORA_BUILD_BENCH=OFF, then run
// parse_fuzz [corpus folder]. Nothing reaches the network: photo downloads are switched off.
// With TESMORA_FUZZ_UTF8_ONLY=1 in the environment the parser gets the input with invalid UTF-8
// replaced (as decoded codes always are); the readers always get the raw bytes too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <unicode/unistr.h>

#include "FuzzFolder.h"
#include "parsing/CodeParser.h"
#include "parsing/VCardReader.h"
#include "parsing/VEventReader.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "platform/people/Event.h"
#include "platform/people/Person.h"

namespace {
bool utf8Only = false;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* only = std::getenv("TESMORA_FUZZ_UTF8_ONLY");
    utf8Only = only && *only && std::string(only) != "0";
    platform::setHostTimeZone("UTC");
    setenv("TESMORA_LOG", "quiet", 1);
    platform::Paths::setDataFolder(makeFuzzFolder("parse"));
    tesmora::VCardReader::setPhotoFetcher(
        [](const std::string&, double) { return std::optional<std::vector<uint8_t>>(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string parserText = text;
    if (utf8Only) {
        parserText.clear();
        icu::UnicodeString::fromUTF8(text).toUTF8String(parserText);
    }
    const tesmora::CodeParser parser;
    const tesmora::ParseResult result = parser.initParseCode(parserText, (size & 1) != 0);
    (void)tesmora::codeSummaryOf(result);

    const std::string escaped = tesmora::CodeParser::replaceEscapes(text);
    tesmora::VCardReader::initParseVCard(escaped, std::make_shared<platform::people::Person>());
    tesmora::VEventReader::initParseVEvent(escaped, std::make_shared<platform::people::Event>());
    for (const char* encoding : {"", "UTF-8", "SHIFT_JIS", "ISO-8859-1"}) {
        (void)tesmora::VCardReader::decodeQuotedPrintableString(text, encoding);
    }
    (void)tesmora::VCardReader::determineQuotedPrintableStringEncoding(text);
    (void)tesmora::VEventReader::parseVEventRecurringRule(text, "COUNT");
    return 0;
}
