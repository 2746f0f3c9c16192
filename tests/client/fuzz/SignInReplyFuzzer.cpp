// libFuzzer target: the community site's replies to a sign-in (the token request, the profile and the session
// start) as the client reads them. Any reply signs in or gives a message; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/LoginInfo.h"
#include "client/SignIn.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        auto info = std::make_shared<Hub::LoginInfo>();
        info->username = u" demo ";
        info->password = u"secret";
        const auto result = std::dynamic_pointer_cast<Hub::LoginInfo>(Hub::SignInThread(info));
        if (!result || (result->message.empty() && result->token.empty()))
            std::abort();
    });
}
