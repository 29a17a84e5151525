// libcurl, opened on first use (see SharedLibrary.h): the entry points the platform's HTTP
// client, the analytics dispatch and the card photo download call. A function of libcurl used
// anywhere in the application needs its line here.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cstdarg>

#include "platform/foundation/SharedLibrary.h"

#define curl ::platform::sharedLibrary(::platform::Library::Curl)

TESMORA_LIBRARY_FUNCTION(curl, CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
TESMORA_LIBRARY_FUNCTION(curl, CURL*, curl_easy_init, (void), (), nullptr)
TESMORA_LIBRARY_FUNCTION(curl, CURLcode, curl_easy_perform, (CURL * handle), (handle), CURLE_FAILED_INIT)
TESMORA_LIBRARY_PROCEDURE(curl, curl_easy_cleanup, (CURL * handle), (handle))
TESMORA_LIBRARY_PROCEDURE(curl, curl_easy_reset, (CURL * handle), (handle))
TESMORA_LIBRARY_FUNCTION(curl, const char*, curl_easy_strerror, (CURLcode code), (code),
                         "the HTTP library cannot be loaded")
TESMORA_LIBRARY_FUNCTION(curl, struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* text),
                         (list, text), nullptr)
TESMORA_LIBRARY_PROCEDURE(curl, curl_slist_free_all, (struct curl_slist * list), (list))
TESMORA_LIBRARY_PROCEDURE(curl, curl_free, (void* p), (p))
TESMORA_LIBRARY_FUNCTION(curl, CURLU*, curl_url, (void), (), nullptr)
TESMORA_LIBRARY_FUNCTION(curl, CURLU*, curl_url_dup, (CURLU * in), (in), nullptr)
TESMORA_LIBRARY_PROCEDURE(curl, curl_url_cleanup, (CURLU * handle), (handle))
TESMORA_LIBRARY_FUNCTION(curl, CURLUcode, curl_url_get,
                         (CURLU * handle, CURLUPart what, char** part, unsigned int flags), (handle, what, part, flags),
                         CURLUE_OUT_OF_MEMORY)
TESMORA_LIBRARY_FUNCTION(curl, CURLUcode, curl_url_set,
                         (CURLU * handle, CURLUPart what, const char* part, unsigned int flags),
                         (handle, what, part, flags), CURLUE_OUT_OF_MEMORY)
TESMORA_LIBRARY_FUNCTION(curl, const char*, curl_url_strerror, (CURLUcode code), (code),
                         "the HTTP library cannot be loaded")

// The two calls that take one more argument of a type the option tells. On this machine's
// calling convention a long, a pointer, a function pointer and a curl_off_t each travel in one
// 64-bit slot, read here as the type the option's range names.
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    using Function = CURLcode(CURL*, CURLoption, ...);
    static Function* const real = platform::libraryFunction<Function>(curl, "curl_easy_setopt");
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = real(handle, option, va_arg(args, void*));  // data and function pointers
    } else if (option < CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(args, curl_off_t));
    } else {
        result = real(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    using Function = CURLcode(CURL*, CURLINFO, ...);
    static Function* const real = platform::libraryFunction<Function>(curl, "curl_easy_getinfo");
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);  // always where the answer goes
    va_end(args);
    return real(handle, info, out);
}
