// Writes "ab" to standard output and ends with the exit code given as its argument.
#include <cstdio>
#include <cstdlib>

int main(int count, char** arguments)
{
    std::fputs("ab", stdout);
    return count > 1 ? std::atoi(arguments[1]) : 0;
}
