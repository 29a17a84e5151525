// Nettle, opened on first use (see SharedLibrary.h): the text cipher's DES and the OAuth
// signature's HMAC-SHA1. Their callers ask libraryUnavailable(Library::Nettle) first, since these
// functions give no result of their own to fail with. A function of Nettle used anywhere in the
// application needs its line here.
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <nettle/hmac.h>

#include "platform/foundation/SharedLibrary.h"

#define nettle ::platform::sharedLibrary(::platform::Library::Nettle)

TESMORA_LIBRARY_FUNCTION(nettle, int, des_set_key, (struct des_ctx * ctx, const uint8_t* key), (ctx, key), 0)
TESMORA_LIBRARY_PROCEDURE(nettle, des_encrypt,
                          (const struct des_ctx* ctx, size_t length, uint8_t* dst, const uint8_t* src),
                          (ctx, length, dst, src))
TESMORA_LIBRARY_PROCEDURE(nettle, des_decrypt,
                          (const struct des_ctx* ctx, size_t length, uint8_t* dst, const uint8_t* src),
                          (ctx, length, dst, src))
TESMORA_LIBRARY_PROCEDURE(nettle, hmac_sha1_set_key, (struct hmac_sha1_ctx * ctx, size_t length, const uint8_t* key),
                          (ctx, length, key))
TESMORA_LIBRARY_PROCEDURE(nettle, hmac_sha1_update, (struct hmac_sha1_ctx * ctx, size_t length, const uint8_t* data),
                          (ctx, length, data))
TESMORA_LIBRARY_PROCEDURE(nettle, hmac_sha1_digest, (struct hmac_sha1_ctx * ctx, size_t length, uint8_t* digest),
                          (ctx, length, digest))
TESMORA_LIBRARY_PROCEDURE(nettle, cbc_encrypt,
                          (const void* ctx, nettle_cipher_func* f, size_t blockSize, uint8_t* iv, size_t length,
                           uint8_t* dst, const uint8_t* src),
                          (ctx, f, blockSize, iv, length, dst, src))
TESMORA_LIBRARY_PROCEDURE(nettle, cbc_decrypt,
                          (const void* ctx, nettle_cipher_func* f, size_t blockSize, uint8_t* iv, size_t length,
                           uint8_t* dst, const uint8_t* src),
                          (ctx, f, blockSize, iv, length, dst, src))
