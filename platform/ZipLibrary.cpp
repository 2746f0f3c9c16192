/*
 * Fills a table of libzip function pointers at run time, looking each one up by its symbol name.
 * Get passes the library's run-time name to SystemLibraryCalls, and Find does the lookups in the
 * library it is handed.
 */
#include "platform/ZipLibrary.h"

namespace Vornek::Platform
{
    const ZipLibrary* ZipLibrary::Get()
    {
        // The run-time name of the library the build's headers belong to.
        return SystemLibraryCalls<ZipLibrary>("libzip.so.4");
    }

    // The chain stops at the first symbol that is missing, so true means the whole table was
    // looked up, while false leaves the members after the gap untouched. A call added to the
    // struct needs its lookup here too, or its pointer stays null.
    bool ZipLibrary::Find(const SharedLibrary& library)
    {
        return library.Find("zip_close", close) && library.Find("zip_delete", delete_entry) &&
               library.Find("zip_discard", discard) && library.Find("zip_fclose", fclose) &&
               library.Find("zip_file_add", file_add) &&
               library.Find("zip_file_set_encryption", file_set_encryption) &&
               library.Find("zip_fopen_index_encrypted", fopen_index_encrypted) && library.Find("zip_fread", fread) &&
               library.Find("zip_get_num_entries", get_num_entries) && library.Find("zip_name_locate", name_locate) &&
               library.Find("zip_open", open) && library.Find("zip_set_file_compression", set_file_compression) &&
               library.Find("zip_source_buffer", source_buffer) && library.Find("zip_source_free", source_free) &&
               library.Find("zip_stat_index", stat_index);
    }
}
