#include "client/FileDigest.h"

#include "core/Paths.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace Vornek::Client
{
    std::optional<std::string> Sha256OfFile(const WString& path)
    {
        std::ifstream file(Core::NativePath(path), std::ios::binary);
        if (!file)
            return std::nullopt;
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
            return std::nullopt;
        std::vector<char> block(1 << 16);
        while (file)
        {
            file.read(block.data(), std::streamsize(block.size()));
            if (file.gcount() > 0 && EVP_DigestUpdate(context.get(), block.data(), std::size_t(file.gcount())) != 1)
                return std::nullopt;
        }
        if (file.bad())
            return std::nullopt;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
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
