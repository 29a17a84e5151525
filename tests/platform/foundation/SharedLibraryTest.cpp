// Libraries opened on first use: a library that is there is opened and its functions found; one
// that is missing gives a clear reason and the entry points answer their failure values instead
// of crashing.
#include <gtest/gtest.h>

#include "platform/foundation/SharedLibrary.h"

using namespace platform;

namespace {

SharedLibrary missingLibrary("libtesmora-no-such-library.so.7");
#define missing missingLibrary

}  // namespace

// An entry point of a library that cannot be loaded.
TESMORA_LIBRARY_FUNCTION(missing, int, tesmora_test_missing_function, (int x), (x), -7)
TESMORA_LIBRARY_PROCEDURE(missing, tesmora_test_missing_procedure, (int* out), (out))

TEST(SharedLibrary, AMissingLibraryGivesItsReasonAndTheFailureValues) {
    EXPECT_EQ(tesmora_test_missing_function(3), -7);
    int untouched = 5;
    tesmora_test_missing_procedure(&untouched);
    EXPECT_EQ(untouched, 5);
    EXPECT_FALSE(missingLibrary.load());
    EXPECT_NE(missingLibrary.error().find("libtesmora-no-such-library.so.7"), std::string::npos)
        << missingLibrary.error();
    EXPECT_EQ(missingLibrary.symbol("anything"), nullptr);
}

TEST(SharedLibrary, TheLibrariesOpenedOnFirstUseAreThereAndGiveTheirFunctions) {
    struct Case {
        Library library;
        const char* function;
    };
    const Case cases[] = {{Library::Curl, "curl_easy_init"},
                          {Library::Gumbo, "gumbo_parse_with_options"},
                          {Library::V4L2, "v4l2_fd_open"},
                          {Library::Plist, "plist_from_memory"},
                          {Library::Minizip, "zipOpen64"},
                          {Library::Nettle, "nettle_des_set_key"},
                          {Library::Cairo, "cairo_create"},
                          {Library::Qrencode, "QRcode_encodeString"},
                          {Library::ZXing, "_ZN5ZXing12ReadBarcodesERKNS_9ImageViewERKNS_11DecodeHintsE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(libraryUnavailable(c.library), std::nullopt);
        EXPECT_TRUE(sharedLibrary(c.library).isLoaded());
        EXPECT_NE(sharedLibrary(c.library).symbol(c.function), nullptr);
        EXPECT_EQ(sharedLibrary(c.library).symbol("tesmora_no_such_function"), nullptr);
        EXPECT_NE(sharedLibrary(c.library).error().find("tesmora_no_such_function"), std::string::npos);
    }
}
