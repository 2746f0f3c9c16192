// libFuzzer target: the web service's replies to a request and to a document fetch, as the client reads them. Any
// reply is a document or nothing, and only a "success" of true succeeds; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/ServiceRequests.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [] {
        const nlohmann::json reply = Client::ServiceRequest("getversions", {{"authtoken", "token & more"}});
        const bool succeeded = Client::ReplySucceeded(reply);
        if (succeeded && !(reply.is_object() && reply["success"] == true))
            std::abort();
        Client::ServiceDocument("news.json");
    });
}
