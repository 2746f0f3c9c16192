/*
 * Runs a development web service as a foreground process until it is interrupted or terminated.
 * The command line is turned into an options object, which configures the service before it
 * starts. Exit status 2 marks a bad command line and 1 a failed start, while --help and an orderly
 * stop both give 0. After startup the main thread only waits, and a signal handler tells it
 * through a shared flag to stop the service.
 */
#include "DevService.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

// The local web service and community site for running the client on one machine.
// Misbehaviour on demand: GET /devservice/misbehave?what=<action or path>&how=<html|array|500|slow|truncated|none>
namespace
{
    // Volatile makes the wait loop read the flag afresh, and sig_atomic_t is a type a handler may
    // portably write.
    volatile std::sig_atomic_t stopping = 0;

    // Only sets the flag, because little else is permitted inside a signal handler; the real
    // shutdown happens in main.
    void RequestStop(int)
    {
        stopping = 1;
    }

    const char* const usage =
        "Usage: vornek-devservice [--port N] [--data FOLDER] [--certificate PEM --key PEM]\n"
        "Serves the Vornek web service and community site on 127.0.0.1 (port 47080 unless given), over HTTPS when\n"
        "a certificate and its key are given. FOLDER receives the release files it generates.\n"
        "Misbehaviour on demand: GET /devservice/misbehave?what=<action or path>&how=<html|array|500|slow|truncated|none>\n";

    std::optional<int> PortNamed(const std::string& text)
    {
        int port = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        // The end check rejects trailing text: "80x" parses as 80 but stops before the x. "70000"
        // parses fully and fails the range, and an empty string is a parse error.
        if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
            return std::nullopt;
        return port;
    }

    // Reads the command line into the options; an exit status when the program should end instead (0 for --help).
    std::optional<int> ReadArguments(int argc, char** argv, Vornek::DevService::Options& options)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string name = argv[i];
            if (name == "--help" || name == "-h")
            {
                std::fputs(usage, stdout);
                return 0;
            }
            const bool known = name == "--port" || name == "--data" || name == "--certificate" || name == "--key";
            if (!known || i + 1 >= argc)
            {
                if (known)
                    std::fprintf(stderr, "Error: the option \"%s\" needs a value\n", name.c_str());
                else
                    std::fprintf(stderr, "Error: unknown argument \"%s\"\n", name.c_str());
                std::fputs(usage, stderr);
                return 2;
            }
            // Advancing i consumes the value, so it is never read as an option itself: "--data
            // --help" names a folder "--help". A repeated option overwrites the earlier value.
            const std::string value = argv[++i];
            if (name == "--port")
            {
                const auto port = PortNamed(value);
                if (!port)
                {
                    std::fprintf(stderr, "Error: \"%s\" is not a port number (1 to 65535)\n", value.c_str());
                    std::fputs(usage, stderr);
                    return 2;
                }
                options.port = *port;
            }
            else if (name == "--data")
                options.dataFolder = value;
            else if (name == "--certificate")
                options.certificate = value;
            else
                options.key = value;
        }
        // True when exactly one of the two is empty; neither or both pass.
        if (options.certificate.empty() != options.key.empty())
        {
            std::fputs("Error: --certificate and --key are given together\n", stderr);
            std::fputs(usage, stderr);
            return 2;
        }
        return std::nullopt;
    }
}

int main(int argc, char** argv)
{
    Vornek::DevService::Options options;
    options.port = 47080;
    options.printRequests = true;
    // Tests whether a status is present, not its value, so the 0 from --help also ends the program
    // here.
    if (const auto status = ReadArguments(argc, argv, options))
        return *status;
    Vornek::DevService::Service service(options);
    if (!service.Start())
    {
        std::fprintf(stderr, "Error: cannot serve on 127.0.0.1:%d: %s\n", options.port, service.Failure().c_str());
        return 1;
    }
    std::printf("Serving the Vornek web service and community site on %s\n", service.Origin().c_str());
    for (const auto& account : Vornek::DevService::Service::Accounts())
        std::printf("Account: \"%s\" with the password \"%s\"\n", account.login.c_str(), account.password.c_str());
    // Output to a pipe or file is usually block-buffered, so without the flush a reader might not
    // see these lines while the process waits.
    std::fflush(stdout);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    while (!stopping)
        pause();
    service.Stop();
    return 0;
}
