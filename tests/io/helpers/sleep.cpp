// Sleeps the given number of milliseconds, then ends with exit code 3.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int count, char** arguments)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(count > 1 ? std::atol(arguments[1]) : 0));
    return 3;
}
