// libFuzzer target: the service's application information ("appinfo.json") as the client judges its own version
// by it. Any reply gives a verdict; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/AppInfo.h"

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        String channel;
        Client::CheckClientVersion(channel);
    });
}
