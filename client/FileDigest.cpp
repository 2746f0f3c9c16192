/*
 * Reads a file in 64 KiB blocks, feeds each to the SHA-256 functions of a crypto library reached
 * through function pointers, and spells the result in hexadecimal. If the library, the file or a
 * digest call fails, the result is empty rather than a partial digest.
 */
#include "client/FileDigest.h"

#include "core/Paths.h"
#include "platform/DigestLibrary.h"

#include <fstream>
#include <memory>
#include <vector>

namespace Vornek::Client
{
    std::optional<std::string> Sha256OfFile(const WString& path)
    {
        const Platform::DigestLibrary* const crypto = Platform::DigestLibrary::Get();
        std::ifstream file(Core::NativePath(path), std::ios::binary);
        if (!crypto || !file)
            return std::nullopt;
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(crypto->md_ctx_new(),
                                                                               crypto->md_ctx_free);
        if (!context || crypto->digest_init_ex(context.get(), crypto->sha256(), nullptr) != 1)
            return std::nullopt;
        std::vector<char> block(1 << 16);
        while (file)
        {
            file.read(block.data(), std::streamsize(block.size()));
            // The last read usually comes up short and sets eof and fail, yet its bytes still
            // count; gcount says how many there are.
            const auto count = std::size_t(file.gcount());
            if (count > 0 && crypto->digest_update(context.get(), block.data(), count) != 1)
                return std::nullopt;
        }
        // Reaching the end does not set bad; a real read error does.
        if (file.bad())
            return std::nullopt;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (crypto->digest_final_ex(context.get(), digest, &length) != 1)
            return std::nullopt;
        static const char hex[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i)
        {
            text += hex[digest[i] >> 4];
            text += hex[digest[i] & 15];
        }
        return text;
    }
}
