// libFuzzer target: the service's list of release channels as the client reads it, then asks whether an update is
// available and which channel it prefers. Any reply gives a list or a failure; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/GetChannelsInfo.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        auto info = std::make_shared<Client::GetChannelsInfo>();
        info->token = "token";
        const auto result = std::dynamic_pointer_cast<Client::GetChannelsInfo>(Client::ChannelsWorker(info));
        if (!result)
            return;
        if (!result->success && !result->versions.empty())
            std::abort();
        Client::UpdateAvailable(result->versions, u"1.0", 0);
        Client::PreferredChannel(result->versions, u"stable");
    });
}
