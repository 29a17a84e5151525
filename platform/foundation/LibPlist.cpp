// libplist, opened on first use (see SharedLibrary.h): the entry points of the property-list
// reader and writer. A function of libplist used anywhere in the application needs its line here.
#include <plist/plist.h>

#include "platform/foundation/SharedLibrary.h"

// Each line below takes its entry point from this one shared handle for libplist. Like the curl
// and nettle macros it is spelled as the library's prefix and stays defined to the end of the
// file.
#define plist ::platform::sharedLibrary(::platform::Library::Plist)

// Each line defines a function with the name and first parameter list of the plist.h declaration,
// forwarding the second list, which must name the same parameters in the same order. PROCEDURE
// lines return void and carry no failure value, so a caller of plist_from_memory or a getter
// learns nothing from the call when the library is missing and must ask libraryUnavailable first.
// FUNCTION lines end with a value of the declared type, such as PLIST_NONE, nullptr or 0, given
// back in that case, as the curl lines do.
TESMORA_LIBRARY_PROCEDURE(plist, plist_from_memory, (const char* data, uint32_t length, plist_t* out),
                          (data, length, out))
TESMORA_LIBRARY_PROCEDURE(plist, plist_to_xml, (plist_t node, char** xml, uint32_t* length), (node, xml, length))
TESMORA_LIBRARY_PROCEDURE(plist, plist_to_xml_free, (char* xml), (xml))
TESMORA_LIBRARY_PROCEDURE(plist, plist_free, (plist_t node), (node))
TESMORA_LIBRARY_FUNCTION(plist, plist_type, plist_get_node_type, (plist_t node), (node), PLIST_NONE)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_dict, (void), (), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_array, (void), (), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_string, (const char* value), (value), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_bool, (uint8_t value), (value), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_uint, (uint64_t value), (value), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_real, (double value), (value), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_data, (const char* value, uint64_t length), (value, length), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_new_date, (int32_t sec, int32_t usec), (sec, usec), nullptr)
TESMORA_LIBRARY_FUNCTION(plist, uint32_t, plist_array_get_size, (plist_t node), (node), 0)
TESMORA_LIBRARY_FUNCTION(plist, plist_t, plist_array_get_item, (plist_t node, uint32_t n), (node, n), nullptr)
TESMORA_LIBRARY_PROCEDURE(plist, plist_array_append_item, (plist_t node, plist_t item), (node, item))
TESMORA_LIBRARY_PROCEDURE(plist, plist_dict_new_iter, (plist_t node, plist_dict_iter* iter), (node, iter))
TESMORA_LIBRARY_PROCEDURE(plist, plist_dict_next_item, (plist_t node, plist_dict_iter iter, char** key, plist_t* value),
                          (node, iter, key, value))
TESMORA_LIBRARY_PROCEDURE(plist, plist_dict_set_item, (plist_t node, const char* key, plist_t item), (node, key, item))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_key_val, (plist_t node, char** value), (node, value))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_string_val, (plist_t node, char** value), (node, value))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_bool_val, (plist_t node, uint8_t* value), (node, value))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_uint_val, (plist_t node, uint64_t* value), (node, value))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_real_val, (plist_t node, double* value), (node, value))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_data_val, (plist_t node, char** value, uint64_t* length),
                          (node, value, length))
TESMORA_LIBRARY_PROCEDURE(plist, plist_get_date_val, (plist_t node, int32_t* sec, int32_t* usec), (node, sec, usec))
TESMORA_LIBRARY_PROCEDURE(plist, plist_to_bin, (plist_t node, char** bin, uint32_t* length), (node, bin, length))
TESMORA_LIBRARY_PROCEDURE(plist, plist_to_bin_free, (char* bin), (bin))
