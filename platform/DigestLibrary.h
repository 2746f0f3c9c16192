#pragma once

#include "platform/SharedLibrary.h"

#include <openssl/evp.h>

namespace Vornek::Platform
{
    // OpenSSL's crypto library for file digests, opened by the first digest rather than by the program loader: the
    // client checks downloads with it, long after its window is up. The calls are the library's own, looked up once.
    struct DigestLibrary
    {
        // The library's calls; null when it cannot be opened (printed once). Safe on any thread.
        static const DigestLibrary* Get();
        bool Find(const SharedLibrary& library);

        decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
        decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
        decltype(&EVP_sha256) sha256 = nullptr;
        decltype(&EVP_DigestInit_ex) digest_init_ex = nullptr;
        decltype(&EVP_DigestUpdate) digest_update = nullptr;
        decltype(&EVP_DigestFinal_ex) digest_final_ex = nullptr;
    };
}
