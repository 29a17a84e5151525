// The gumbo HTML parser, opened on first use (see SharedLibrary.h), for the web view. A function
// of gumbo used anywhere in the application needs its line here.
#include <gumbo.h>

#include <cstdlib>

#include "platform/foundation/SharedLibrary.h"

#define gumbo ::platform::sharedLibrary(::platform::Library::Gumbo)

namespace {

void* allocate(void*, size_t size) {
    return std::malloc(size);
}

void deallocate(void*, void* p) {
    std::free(p);
}

}  // namespace

// The library's documented default options (its own copy is data, which is not looked up): the
// C allocator, tabs of 8, every error kept, a whole document.
extern "C" const GumboOptions kGumboDefaultOptions = {&allocate, &deallocate, nullptr,        8,
                                                      false,     -1,          GUMBO_TAG_LAST, GUMBO_NAMESPACE_HTML};

TESMORA_LIBRARY_FUNCTION(gumbo, GumboOutput*, gumbo_parse_with_options,
                         (const GumboOptions* options, const char* buffer, size_t length), (options, buffer, length),
                         nullptr)
TESMORA_LIBRARY_PROCEDURE(gumbo, gumbo_destroy_output, (const GumboOptions* options, GumboOutput* output),
                          (options, output))
TESMORA_LIBRARY_FUNCTION(gumbo, GumboAttribute*, gumbo_get_attribute, (const GumboVector* attributes, const char* name),
                         (attributes, name), nullptr)
TESMORA_LIBRARY_FUNCTION(gumbo, const char*, gumbo_normalized_tagname, (GumboTag tag), (tag), "")
