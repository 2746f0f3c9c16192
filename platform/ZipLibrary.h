#pragma once

#include "platform/SharedLibrary.h"

#include <zip.h>

namespace Vornek::Platform
{
    // The zip archive library, opened by the first archive rather than by the program loader (it brings OpenSSL's
    // crypto library, which a program that opens no package, such as the client at start, need not map and bind).
    // The calls are the library's own, looked up once.
    struct ZipLibrary
    {
        // The library's calls; null when it cannot be opened (printed once). Safe on any thread.
        static const ZipLibrary* Get();
        bool Find(const SharedLibrary& library);

        decltype(&zip_close) close = nullptr;
        decltype(&zip_delete) delete_entry = nullptr;
        decltype(&zip_discard) discard = nullptr;
        decltype(&zip_fclose) fclose = nullptr;
        decltype(&zip_file_add) file_add = nullptr;
        decltype(&zip_file_set_encryption) file_set_encryption = nullptr;
        decltype(&zip_fopen_index_encrypted) fopen_index_encrypted = nullptr;
        decltype(&zip_fread) fread = nullptr;
        decltype(&zip_get_num_entries) get_num_entries = nullptr;
        decltype(&zip_name_locate) name_locate = nullptr;
        decltype(&zip_open) open = nullptr;
        decltype(&zip_set_file_compression) set_file_compression = nullptr;
        decltype(&zip_source_buffer) source_buffer = nullptr;
        decltype(&zip_source_free) source_free = nullptr;
        decltype(&zip_stat_index) stat_index = nullptr;
    };
}
