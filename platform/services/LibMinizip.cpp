// minizip, opened on first use (see SharedLibrary.h), for the upload archives. A function of
// minizip used anywhere in the application needs its line here.
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "platform/foundation/SharedLibrary.h"

// Each TESMORA_LIBRARY_FUNCTION line below names this expression as its library, so every wrapped
// call resolves through ::platform::sharedLibrary with Library::Minizip. The macro stays defined
// for the rest of the file, and every line below relies on it.
#define minizip ::platform::sharedLibrary(::platform::Library::Minizip)

// Each entry gives, in order, the library, the return type, the function name, the parameter list
// and the argument list passed on. The last item is a fallback value of the return type. That
// value is a null handle for the open calls and the library's internal-error code
// (ZIP_INTERNALERROR or UNZ_INTERNALERROR) for the others, so a caller that checks the usual
// minizip return codes sees it as an error. The 64-bit open calls take the path as const void*, in
// the parameter list the wrapper declares.
TESMORA_LIBRARY_FUNCTION(minizip, zipFile, zipOpen64, (const void* path, int append), (path, append), nullptr)
TESMORA_LIBRARY_FUNCTION(minizip, int, zipOpenNewFileInZip64,
                         (zipFile file, const char* name, const zip_fileinfo* info, const void* localExtra,
                          uInt localExtraSize, const void* globalExtra, uInt globalExtraSize, const char* comment,
                          int method, int level, int zip64),
                         (file, name, info, localExtra, localExtraSize, globalExtra, globalExtraSize, comment, method,
                          level, zip64),
                         ZIP_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, zipWriteInFileInZip, (zipFile file, const void* buffer, unsigned length),
                         (file, buffer, length), ZIP_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, zipCloseFileInZip, (zipFile file), (file), ZIP_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, zipClose, (zipFile file, const char* comment), (file, comment),
                         ZIP_INTERNALERROR)

// Reading archives back (the tests read the archives the application writes).
TESMORA_LIBRARY_FUNCTION(minizip, unzFile, unzOpen, (const char* path), (path), nullptr)
TESMORA_LIBRARY_FUNCTION(minizip, unzFile, unzOpen64, (const void* path), (path), nullptr)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzClose, (unzFile file), (file), UNZ_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzGoToFirstFile, (unzFile file), (file), UNZ_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzGoToNextFile, (unzFile file), (file), UNZ_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzGetCurrentFileInfo,
                         (unzFile file, unz_file_info* info, char* name, uLong nameSize, void* extra, uLong extraSize,
                          char* comment, uLong commentSize),
                         (file, info, name, nameSize, extra, extraSize, comment, commentSize), UNZ_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzOpenCurrentFile, (unzFile file), (file), UNZ_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzReadCurrentFile, (unzFile file, voidp buffer, unsigned length),
                         (file, buffer, length), UNZ_INTERNALERROR)
TESMORA_LIBRARY_FUNCTION(minizip, int, unzCloseCurrentFile, (unzFile file), (file), UNZ_INTERNALERROR)
