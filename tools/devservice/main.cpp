#include "DevService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The local web service and community site for running the client on one machine:
//   vornek-devservice [--port N] [--data FOLDER] [--certificate PEM --key PEM]
// Misbehaviour on demand: GET /devservice/misbehave?what=<action or path>&how=<html|array|500|slow|truncated|none>
namespace
{
    volatile std::sig_atomic_t stopping = 0;

    void RequestStop(int)
    {
        stopping = 1;
    }
}

int main(int argc, char** argv)
{
    Vornek::DevService::Options options;
    options.port = 47080;
    options.printRequests = true;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port")
            options.port = std::atoi(value.c_str());
        else if (name == "--data")
            options.dataFolder = value;
        else if (name == "--certificate")
            options.certificate = value;
        else if (name == "--key")
            options.key = value;
        else
        {
            std::fprintf(stderr, "Error: unknown option \"%s\"\n", name.c_str());
            return 2;
        }
    }
    Vornek::DevService::Service service(options);
    if (!service.Start())
    {
        std::fprintf(stderr, "Error: cannot serve on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("Serving the Vornek web service and community site on %s\n", service.Origin().c_str());
    for (const auto& account : Vornek::DevService::Service::Accounts())
        std::printf("Account: \"%s\" with the password \"%s\"\n", account.login.c_str(), account.password.c_str());
    std::fflush(stdout);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    while (!stopping)
        pause();
    service.Stop();
    return 0;
}
