// Writes each argument on a line of its own to standard output, or to standard error after "--error".
#include <cstdio>
#include <cstring>

int main(int count, char** arguments)
{
    std::FILE* out = stdout;
    for (int i = 1; i < count; ++i)
    {
        if (i == 1 && std::strcmp(arguments[i], "--error") == 0)
        {
            out = stderr;
            continue;
        }
        std::fprintf(out, "%s\n", arguments[i]);
    }
    return 0;
}
