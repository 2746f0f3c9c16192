// Copies standard input to standard output until the input ends.
#include <cstdio>

int main()
{
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, stdin)) > 0)
    {
        if (std::fwrite(block, 1, got, stdout) != got)
            return 1;
    }
    return 0;
}
