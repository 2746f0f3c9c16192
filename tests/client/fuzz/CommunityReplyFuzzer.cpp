// libFuzzer target: the community site's replies to a token request and to an authorised read, as the client reads
// them. Any reply gives a token, a document or nothing; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/CommunityClient.h"

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        Client::CommunityRequestToken(u"demo", u"secret", "profile");
        Client::CommunityGet("/downloads/files", "token", "page=1&perPage=25");
    });
}
