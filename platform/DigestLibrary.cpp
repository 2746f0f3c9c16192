/*
 * Binds at run time the OpenSSL calls needed for a SHA-256 digest, so users go through this table
 * instead of linking to the library.
 */
#include "platform/DigestLibrary.h"

namespace Vornek::Platform
{
    const DigestLibrary* DigestLibrary::Get()
    {
        // The run-time name of the library the build's headers belong to.
        return SystemLibraryCalls<DigestLibrary>("libcrypto.so.3");
    }

    bool DigestLibrary::Find(const SharedLibrary& library)
    {
        // One missing name makes the whole lookup fail.
        return library.Find("EVP_MD_CTX_new", md_ctx_new) && library.Find("EVP_MD_CTX_free", md_ctx_free) &&
               library.Find("EVP_sha256", sha256) && library.Find("EVP_DigestInit_ex", digest_init_ex) &&
               library.Find("EVP_DigestUpdate", digest_update) && library.Find("EVP_DigestFinal_ex", digest_final_ex);
    }
}
