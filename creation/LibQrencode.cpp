// libqrencode, opened on first use (see platform/foundation/SharedLibrary.h): only making a code
// needs it, so a decode or `--version` does not load it. A function of libqrencode used anywhere
// in the application needs its line here.
#include <qrencode.h>

#include "platform/foundation/SharedLibrary.h"

#define qrencode ::platform::sharedLibrary(::platform::Library::Qrencode)

TESMORA_LIBRARY_FUNCTION(qrencode, QRcode*, QRcode_encodeString,
                         (const char* string, int version, QRecLevel level, QRencodeMode hint, int casesensitive),
                         (string, version, level, hint, casesensitive), nullptr)
TESMORA_LIBRARY_FUNCTION(qrencode, QRcode*, QRcode_encodeData,
                         (int size, const unsigned char* data, int version, QRecLevel level),
                         (size, data, version, level), nullptr)
TESMORA_LIBRARY_PROCEDURE(qrencode, QRcode_free, (QRcode * qrcode), (qrcode))
