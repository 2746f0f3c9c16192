// libFuzzer target: the service's replies about sessions (start, check and end) as the client reads them. Any reply
// starts, keeps or ends a session; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/CheckSessionIDInfo.h"
#include "client/Sessions.h"

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        Client::SetUserToken("token");
        if (!Client::StartSession("token"))
            Client::SetSessionId("session");
        auto info = std::make_shared<Client::CheckSessionIDInfo>();
        info->token = "token";
        info->sessionId = Client::GetSessionId();
        Client::CheckSessionThread(info);
        Client::EndSession();
    });
}
