// Writes the given number of bytes (the byte at offset i is i % 251) to standard output and then as many to
// standard error, without reading its input.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

int main(int count, char** arguments)
{
    const long total = count > 1 ? std::atol(arguments[1]) : 0;
    std::vector<char> bytes(static_cast<std::size_t>(total));
    for (long i = 0; i < total; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
    for (std::FILE* out : {stdout, stderr})
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            return 1;
        std::fflush(out);
    }
    return 0;
}
