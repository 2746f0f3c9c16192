// Sleeps the given number of milliseconds, then ends with exit code 3. With a second argument "closed" it first
// closes its standard output and error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int count, char** arguments)
{
    if (count > 2 && std::strcmp(arguments[2], "closed") == 0)
    {
        std::fclose(stdout);
        std::fclose(stderr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(count > 1 ? std::atol(arguments[1]) : 0));
    return 3;
}
