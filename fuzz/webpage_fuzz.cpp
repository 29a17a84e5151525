// libFuzzer target: any bytes through the web view's page reader as a document of the type the
// first byte chooses (HTML in several character sets, XHTML, plain text, or no type, which is
// sniffed), then the page's text rendering. Also the two passes the reader runs before the HTML
// parser, checked for what they promise: they only ever leave markup out, and the parser's tree
// of the bounded markup stays within a small multiple of the nesting bound (the parser adds
// elements of its own: a table's body and row, formatting elements opened again) and of the
// bound on its nodes.
//
// Build with clang: cmake -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
// -DTESMORA_BUILD_FUZZ=ON -DTESMORA_BUILD_TESTS=OFF -DTESMORA_BUILD_BENCH=OFF, then run
// webpage_fuzz -dict=fuzz/webpage_fuzz.dict [corpus folder].
#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFolder.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebPageReader.h"
#include "platform/ui/WebView.h"

namespace {

// The depth of the parser's tree (elements only) and its nodes (with the attributes), walked
// without recursion.
std::pair<int, std::size_t> treeShape(const GumboNode* root) {
    int deepest = 0;
    std::size_t nodes = 0;
    std::vector<std::pair<const GumboNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        ++nodes;
        const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                      : node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
                                          ? &node->v.element.children
                                          : nullptr;
        if (!children) continue;
        if (node->type != GUMBO_NODE_DOCUMENT) nodes += node->v.element.attributes.length;
        for (unsigned i = 0; i < children->length; ++i)
            pending.push_back({static_cast<const GumboNode*>(children->data[i]), depth + 1});
    }
    return {deepest, nodes};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    platform::Paths::setDataFolder(makeFuzzFolder("webpage"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 256 * 1024) return 0;
    static const char* const kTypes[] = {
        "text/html",  "text/html; charset=utf-8",     "application/xhtml+xml",     "",
        "text/plain", "text/html; charset=shift_jis", "text/html; charset=utf-16", "text/html; charset=\"bogus\"",
    };
    const std::string type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const platform::ui::WebPage page = platform::ui::readWebPage("https://fuzz.example/dir/page.html?q=1", bytes, type);
    platform::ui::RenderContext ctx;
    platform::ui::renderWebPage(page, ctx);
    (void)ctx.str();

    // Both passes keep text and leave markup out: never longer than what they were given.
    if (platform::ui::boundMarkup(bytes).size() > bytes.size()) __builtin_trap();
    if (platform::ui::markupText(bytes).size() > bytes.size()) __builtin_trap();
    const std::string bounded = platform::ui::boundMarkup(bytes);
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bounded.data(), bounded.size());
    const auto [depth, nodes] = treeShape(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (depth > 3 * platform::ui::kMaxNesting + 8) __builtin_trap();
    if (nodes > 2 * platform::ui::kMaxStructureNodes) __builtin_trap();
    return 0;
}
