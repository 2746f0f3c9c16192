// libFuzzer target: the start-up version check as the client runs it, on its own thread, against any reply. The
// check always ends with a verdict; nothing may crash, race, overrun or leak.

#include "ClientFuzz.h"

#include "client/VersionCheck.h"
#include "core/SystemServices.h"

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        Client::VersionCheck check;
        check.Start();
        while (!check.Collect())
            Sleep(1);
    });
}
