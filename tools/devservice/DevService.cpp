/*
 * Runs a local web server that plays the services a client talks to: release files by channel,
 * password sign-in, sessions, a profile and a catalogue of downloads. Each request enters Handle,
 * which records it and picks a misbehaviour; Route builds the proper reply from the path, and
 * Deliver sends that reply or spoils it. Start generates the files before it opens the port, and
 * Refuse closes and reopens the port without losing tokens, sessions or recorded requests.
 * Requests and the test's own calls share that state under one mutex, so helpers that lock it are
 * called before their caller does.
 */
#include "DevService.h"

#include "GeneratedFiles.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

namespace Vornek::DevService
{
    namespace
    {
        // The service's stand-in for the editor program: it prints its channel and, when the variable names a file,
        // appends its working folder and arguments there, so that a launch can be seen.
        std::string EditorProgram(const std::string& label)
        {
            // The shell's printf repeats its format for each argument, so the folder and the
            // arguments land on lines of their own; ":-" makes an unset variable count as empty.
            return "#!/bin/sh\necho vornek editor " + label +
                   "\nif [ -n \"${VORNEK_EDITOR_LOG:-}\" ]; then printf '%s\\n' \"$PWD\" \"$@\" >> \"$VORNEK_EDITOR_LOG\"; fi\n";
        }

        using json = nlohmann::json;

        const char* const servicePath = "/appdata/vornek/";
        const char* const communityPath = "/community/";

        std::string Text(const json& value)
        {
            return value.dump();
        }

        // Each digit takes one draw modulo 16, which is even because 16 divides the generator's
        // range. The generator is shared by all callers, hence a lock of its own, apart from the
        // service's.
        std::string RandomHex(int digits)
        {
            static std::mutex mutex;
            static std::mt19937_64 generator{std::random_device{}()};
            std::lock_guard lock(mutex);
            static const char hex[] = "0123456789abcdef";
            std::string text;
            for (int i = 0; i < digits; ++i)
                text += hex[generator() % 16];
            return text;
        }

        // Turns the 32 digest bytes into 64 lower-case digits. A failed digest gives an empty
        // text, which the file listing takes as "no hash" and leaves out.
        std::string Sha256Hex(const std::string& bytes)
        {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
                return {};
            static const char hex[] = "0123456789abcdef";
            std::string text;
            // The high half of the byte comes first: 0x3A becomes "3a".
            for (unsigned int i = 0; i < length; ++i)
                text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
            return text;
        }

        bool StartsWith(const std::string& text, const std::string& prefix)
        {
            return text.rfind(prefix, 0) == 0;
        }

        // The web site's own pages, which the client opens in the browser (the learn and community tiles, the
        // sign-in's links, a profile): the page's heading, or empty when the path is none of them. Each tree is
        // served whole, its top with and without the closing "/".
        std::string SitePageHeading(const std::string& path)
        {
            const std::pair<const char*, const char*> trees[] = {{"/community", "Vornek community"},
                                                                  {"/learn", "Learning Vornek"}};
            // The prefix carries the "/", so "/learn" and "/learn/start" match but "/learning"
            // does not.
            for (const auto& [top, heading] : trees)
                if (path == top || StartsWith(path, std::string(top) + "/"))
                    return heading;
            return {};
        }

        // The whole text must have the 8-4-4-4-12 shape in lower-case digits; an empty text or
        // upper-case letters are refused.
        bool IsSessionIdentifier(const std::string& text)
        {
            static const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
            return std::regex_match(text, shape);
        }

        // A missing parameter reads as empty, so callers treat the two alike.
        std::string Param(const httplib::Request& request, const char* name)
        {
            return request.has_param(name) ? request.get_param_value(name) : std::string();
        }

        json Profile(const Account& account, const std::string& origin)
        {
            return {{"id", account.id},
                    {"name", account.name},
                    {"primaryGroup", {{"id", account.group}, {"name", account.group == 4 ? "Administrators" : "Members"}}},
                    // Photos are named without a scheme, as the community site names them.
                    {"photoUrl", origin.substr(origin.find("//")) + communityPath + "uploads/photo-" +
                                     std::to_string(account.id) + ".png"},
                    {"profileUrl", origin + communityPath + "profile/" + std::to_string(account.id) + "/"}};
        }
    }

    // The list is built once and lives until the program ends, so pointers to its accounts, as
    // AccountOfToken returns them, stay valid.
    const std::vector<Account>& Service::Accounts()
    {
        // The demo account, and one whose name and password need escaping on every road.
        static const std::vector<Account> accounts{
            {"demo", "vornek-demo", 1001, "Demo User", 3},
            {"Zoë & Co", "pä ss+wörd&=", 1002, "Zoë & Co", 4},
        };
        return accounts;
    }

    // A name that is not in the table, "none" among them, gives None rather than an error.
    Misbehaviour MisbehaviourNamed(const std::string& name)
    {
        static const std::map<std::string, Misbehaviour> names{
            {"html", Misbehaviour::HtmlErrorPage}, {"array", Misbehaviour::NonObjectJson},
            {"500", Misbehaviour::ServerError},    {"slow", Misbehaviour::Slow},
            {"truncated", Misbehaviour::Truncated}};
        const auto found = names.find(name);
        return found == names.end() ? Misbehaviour::None : found->second;
    }

    Service::Service(Options chosen) : options(std::move(chosen)) {}

    // The listening thread uses this object, so it has to be joined before the members go.
    Service::~Service()
    {
        Stop();
    }

    // The scheme follows the same test by which Refuse picks the server: https needs both a
    // certificate and a key. The port is the one in use, so when any free port was asked for, the
    // origin is right only after Start.
    std::string Service::Origin() const
    {
        const bool secure = !options.certificate.empty() && !options.key.empty();
        return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
    }

    // Files come first, so that no request can arrive before there is something to serve. On
    // false, failure says which of the two steps went wrong.
    bool Service::Start()
    {
        if (!GenerateFiles())
        {
            failure = "the release files cannot be written to \"" + options.dataFolder + "\"";
            return false;
        }
        // Taken from the options at each start; 0 lets Refuse choose a free port.
        port = options.port;
        if (Refuse(false))
            return true;
        failure = "the port is taken by another program, or cannot be bound";
        return false;
    }

    void Service::Stop()
    {
        Refuse(true);
    }

    // True closes the port, so that clients find nobody listening; false opens it again. The port
    // number is kept in between, so a client can go on with the same address. Asking for the state
    // the service is already in changes nothing and returns true.
    bool Service::Refuse(bool refuse)
    {
        if (refuse)
        {
            // The order matters: stop ends the listening loop, join waits for the thread to leave
            // it, and only then may the server that thread is using be destroyed.
            if (server)
                server->stop();
            if (listener.joinable())
                listener.join();
            server.reset();
            return true;
        }
        if (server)
            return true;
        if (!options.certificate.empty() && !options.key.empty())
            server = std::make_unique<httplib::SSLServer>(options.certificate.c_str(), options.key.c_str());
        else
            server = std::make_unique<httplib::Server>();
        // A secure server is invalid when its certificate or key cannot be loaded, for example.
        if (!server->is_valid())
        {
            server.reset();
            return false;
        }
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Handle(request, response);
        };
        // One handler takes every path, so unknown addresses are recorded and can misbehave too,
        // instead of getting the library's own 404.
        server->Get(".*", handler);
        server->Post(".*", handler);
        // One request for each connection, so none stays open and idle between requests.
        server->set_keep_alive_max_count(1);
        // The port is this service's alone: without SO_REUSEPORT (which the library sets by default) a second
        // service on a taken port would listen beside the first and take some of its requests.
        server->set_socket_options([](socket_t socket) {
            // Lets the port be bound again straight after a close, while old connections still
            // linger in the system; reopening through Refuse depends on it.
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        // With port 0 the system picks a free one, and its number is stored so that Origin and a
        // later reopening use it.
        const bool bound = port ? server->bind_to_port("127.0.0.1", port) : (port = server->bind_to_any_port("127.0.0.1")) > 0;
        if (!bound)
        {
            server.reset();
            return false;
        }
        // Binding has already been done on the calling thread, so its failure could be returned;
        // this thread only accepts connections.
        listener = std::thread([this] { server->listen_after_bind(); });
        // A stop before the listening loop runs would be lost and leave it running for good.
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

    // The key is a path, the name of a service action, or "*" for every request. It replaces an
    // earlier choice for that key and holds until changed or BehaveAgain.
    void Service::Misbehave(const std::string& what, Misbehaviour how)
    {
        std::lock_guard lock(mutex);
        misbehaviours[what] = how;
    }

    void Service::BehaveAgain()
    {
        std::lock_guard lock(mutex);
        misbehaviours.clear();
    }

    // Returns a copy, so the caller can read it while further requests are being recorded.
    std::vector<RecordedRequest> Service::Requests() const
    {
        std::lock_guard lock(mutex);
        return requests;
    }

    // Takes the same kinds of name as Misbehave, except "*". For
    // "/appdata/vornek/?action=listfiles&version=beta", both "listfiles" and "/appdata/vornek/"
    // find the request, the second along with all other actions.
    std::vector<RecordedRequest> Service::RequestsFor(const std::string& what) const
    {
        static const std::regex actionParameter("[?&]action=([^&]*)");
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : Requests())
        {
            // Without a "?" find returns npos, and substr then keeps the whole target.
            const std::string path = request.target.substr(0, request.target.find('?'));
            std::smatch action;
            // The target is compared as it was sent, without decoding, and an action counts only
            // when it stands in the query.
            const bool isAction = path == servicePath && std::regex_search(request.target, action, actionParameter) &&
                                  action[1] == what;
            if (path == what || isAction)
                found.push_back(request);
        }
        return found;
    }

    void Service::ClearRequests()
    {
        std::lock_guard lock(mutex);
        requests.clear();
    }

    // The login is not checked here: a token for one outside Accounts is stored, but
    // AccountOfToken finds no account for it. Earlier tokens of the same login keep working.
    std::string Service::GrantToken(const std::string& login)
    {
        const std::string token = RandomHex(40);
        std::lock_guard lock(mutex);
        tokens[token] = login;
        return token;
    }

    // Plays a sign-in on another machine: the account's current session gets a new identifier, so
    // checksessionid and endsession with the old one answer false. An unknown token changes
    // nothing.
    void Service::StartSessionElsewhere(const std::string& token)
    {
        std::lock_guard lock(mutex);
        if (const auto found = tokens.find(token); found != tokens.end())
            sessions[found->second] = RandomHex(8) + "-0000-4000-8000-" + RandomHex(12);
    }

    // Empty both for a login that never had a session and for one whose session has ended.
    std::string Service::SessionOf(const std::string& login) const
    {
        std::lock_guard lock(mutex);
        const auto found = sessions.find(login);
        return found == sessions.end() ? std::string() : found->second;
    }

    std::vector<long long> Service::EndedSessionDurations() const
    {
        std::lock_guard lock(mutex);
        return durations;
    }

    // Names a request as Misbehave expects it: "listfiles" for that service action, the path for
    // anything else.
    std::string Service::KeyOf(const httplib::Request& request)
    {
        if (request.path == servicePath && request.has_param("action"))
            return request.get_param_value("action");
        return request.path;
    }

    // Runs on the server's worker threads, several at a time. The lock is held only for recording
    // and choosing, because the methods behind Route take it themselves.
    void Service::Handle(const httplib::Request& request, httplib::Response& response)
    {
        Misbehaviour how = Misbehaviour::None;
        {
            std::lock_guard lock(mutex);
            requests.push_back({request.method, request.target, request.body, request.get_header_value("Authorization")});
            if (options.printRequests)
                std::printf("%s %s%s%s\n", request.method.c_str(), request.path.c_str(),
                            request.has_param("action") ? " action=" : "",
                            request.has_param("action") ? request.get_param_value("action").c_str() : "");
            // The request's own key is tried before "*", and the first that is not None wins.
            // Setting None for one key therefore does not shield it from a "*" entry.
            for (const std::string& key : {KeyOf(request), std::string("*")})
                if (const auto found = misbehaviours.find(key); found != misbehaviours.end() && how == Misbehaviour::None)
                    how = found->second;
        }
        // Control requests are answered properly even under "*", or a test could not lift the
        // misbehaviour again.
        if (StartsWith(request.path, "/devservice/"))
            how = Misbehaviour::None;
        // Route does its full work before the reply is spoiled: a token is granted, a session
        // started or a download counted even when the client gets an error page.
        Deliver(Route(request), how, response);
    }

    // Sends the reply, or one put in its place. HtmlErrorPage and NonObjectJson come with status
    // 200, so only the body shows the client that something is wrong.
    void Service::Deliver(Reply reply, Misbehaviour how, httplib::Response& response) const
    {
        switch (how)
        {
        case Misbehaviour::HtmlErrorPage:
            reply = {200, "text/html",
                     "<!DOCTYPE html><html><head><title>Service Unavailable</title></head>"
                     "<body><h1>Service Unavailable</h1><p>Please try again later.</p></body></html>"};
            break;
        case Misbehaviour::NonObjectJson:
            // Well-formed JSON holding names a client may look for, but in an array, where looking
            // them up as fields cannot work.
            reply = {200, "application/json", R"(["results", {"success": true}, "access_token"])"};
            break;
        case Misbehaviour::ServerError:
            // The body claims success while the status says failure.
            reply = {500, "application/json",
                     R"({"success": true, "errorCode": "EX500", "errorMessage": "Internal server error"})"};
            break;
        case Misbehaviour::Slow:
            // Only this request waits; the service's mutex is not held here.
            std::this_thread::sleep_for(options.slowPause);
            break;
        case Misbehaviour::Truncated:
        {
            response.status = reply.status;
            // The provider is called after this method has returned, so it shares ownership of the
            // body.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            const std::size_t half = body->size() / 2;
            response.set_content_provider(body->size(), reply.type,
                                          [body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // The full length is announced but only half is
                                              // sent: for 10 bytes the first call writes 5, the
                                              // next comes with offset 5 and returns false, which
                                              // breaks off the response.
                                              if (offset >= half)
                                                  return false;
                                              sink.write(body->data() + offset, half - offset);
                                              return true;
                                          });
            // Leaves before the common ending, whose set_content would put the whole body back.
            return;
        }
        case Misbehaviour::None:
            break;
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.type);
    }

    // The order of the tests counts: the token, API and upload paths also lie under "/community/",
    // so they must be tried before SitePageHeading, which accepts anything in that tree.
    Service::Reply Service::Route(const httplib::Request& request)
    {
        const std::string& path = request.path;
        if (path == std::string(servicePath) + "appinfo.json")
        {
            json versions = options.clientVersions;
            return {200, "application/json",
                    Text({{"appInfo", {{"defaultChannel", options.defaultChannel}, {"clientVersions", versions}}}})};
        }
        if (path == servicePath)
            return ServiceAction(request);
        if (path == std::string(communityPath) + "oauth/token/")
            return TokenGrant(request);
        if (StartsWith(path, std::string(communityPath) + "api/"))
            return CommunityApi(request);
        // Drops the 8 characters of "uploads/" too: "/community/uploads/mod-501.zip" becomes
        // "mod-501.zip".
        if (StartsWith(path, std::string(communityPath) + "uploads/"))
            return Upload(path.substr(std::string(communityPath).size() + 8));
        if (StartsWith(path, "/devservice/"))
            return Control(request);
        if (const std::string heading = SitePageHeading(path); !heading.empty())
            return {200, "text/html", "<!DOCTYPE html><html><body><h1>" + heading + "</h1></body></html>"};
        return {404, "text/html", "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>"};
    }

    // Goes from token to login to account, and gives null when either step finds nothing. It takes
    // the mutex, so it must not be called with that held.
    const Account* Service::AccountOfToken(const std::string& token) const
    {
        std::lock_guard lock(mutex);
        const auto found = tokens.find(token);
        if (found == tokens.end())
            return nullptr;
        for (const Account& account : Accounts())
            if (account.login == found->second)
                return &account;
        return nullptr;
    }

    // The scheme must be written exactly "Bearer " with one space; any other header counts as not
    // signed in.
    const Account* Service::AccountOfBearer(const httplib::Request& request) const
    {
        const std::string header = request.get_header_value("Authorization");
        const std::string scheme = "Bearer ";
        return StartsWith(header, scheme) ? AccountOfToken(header.substr(scheme.size())) : nullptr;
    }

    // Answers the file service's actions. A bad token or a listing of an unknown version comes
    // back with status 200 and an "error" field, so the status alone does not tell the client of a
    // refusal.
    Service::Reply Service::ServiceAction(const httplib::Request& request)
    {
        const std::string action = Param(request, "action");
        const Account* account = AccountOfToken(Param(request, "authtoken"));
        // These go first because they answer a bad token in their own way, with success false
        // instead of an error.
        if (action == "startsession" || action == "checksessionid" || action == "endsession")
            return SessionAction(action, request);
        if (!account)
            return {200, "application/json", Text({{"error", "Invalid authentication token."}})};
        const std::string version = Param(request, "version");
        if (action == "getversions")
        {
            json results = json::array();
            std::lock_guard lock(mutex);
            for (const auto& [name, time] : channelTimes)
                results.push_back({{"name", name}, {"time", time}});
            return {200, "application/json", Text({{"results", results}})};
        }
        // Held until the reply is built, since the iterator points into channels, which AddChannel
        // may change from another thread.
        std::lock_guard lock(mutex);
        const auto channel = channels.find(version);
        if (action == "listfiles")
        {
            if (channel == channels.end())
                return {200, "application/json", Text({{"error", "Unknown version \"" + version + "\"."}})};
            json results = json::array();
            for (const ReleaseFile& file : channel->second)
            {
                // A listedSize of 0 or more is reported in place of the real size, so a test can
                // announce a wrong one; a negative value means the real size.
                const long long size = file.listedSize >= 0 ? file.listedSize : (long long)file.bytes.size();
                json entry{{"name", file.name}, {"type", 1}, {"size", size}, {"time", file.time}};
                if (!file.sha256.empty())
                    entry["sha256"] = file.sha256;
                results.push_back(entry);
            }
            // Every listing ends with a folder entry, told from the files by type 2.
            results.push_back({{"name", "common/Templates"}, {"type", 2}, {"size", 0}, {"time", 0}});
            return {200, "application/json", Text({{"results", results}})};
        }
        // A download from an unknown version falls through to the "Unknown action." reply below.
        if (action == "download" && channel != channels.end())
        {
            const std::string file = Param(request, "file");
            // A file with served off is still listed, yet asking for it gives the 404 below.
            // Counts go by file name alone, so the same name in two channels adds up.
            for (const ReleaseFile& entry : channel->second)
                if (entry.name == file && entry.served)
                {
                    ++downloadCounts[file];
                    return {200, "application/octet-stream", entry.bytes};
                }
            return {404, "application/json", Text({{"error", "No such file."}})};
        }
        return {400, "application/json", Text({{"error", "Unknown action."}})};
    }

    // Replaces a channel of the same name. No hash is worked out here, so a file without one is
    // listed without one. Start sets the channels anew, so add others after it.
    void Service::AddChannel(const std::string& name, std::vector<ReleaseFile> files, long long time)
    {
        std::lock_guard lock(mutex);
        channels[name] = std::move(files);
        channelTimes[name] = time;
    }

    std::map<std::string, int> Service::DownloadCounts() const
    {
        std::lock_guard lock(mutex);
        return downloadCounts;
    }

    // Each login has one current session. Starting one replaces whatever was there, while checking
    // and ending succeed only with the current identifier. Every failure, a bad token included, is
    // status 200 with success false.
    Service::Reply Service::SessionAction(const std::string& action, const httplib::Request& request)
    {
        const Account* account = AccountOfToken(Param(request, "authtoken"));
        const std::string session = Param(request, "sessionid");
        bool success = false;
        if (account && IsSessionIdentifier(session))
        {
            std::lock_guard lock(mutex);
            // The entry is made empty on first use; an empty one never matches, as
            // IsSessionIdentifier has refused empty identifiers.
            std::string& current = sessions[account->login];
            if (action == "startsession")
            {
                current = session;
                success = true;
            }
            else if (action == "checksessionid")
                success = current == session;
            else if (current == session)
            {
                // Once cleared, a second endsession with the same identifier fails, so a duration
                // is recorded once.
                current.clear();
                // A missing duration, or one that is not a number, is recorded as 0.
                durations.push_back(std::atoll(Param(request, "duration").c_str()));
                success = true;
            }
        }
        return {200, "application/json", Text({{"success", success}})};
    }

    // Checks the grant type, then the client, then the account, and the first failure decides the
    // error.
    Service::Reply Service::TokenGrant(const httplib::Request& request)
    {
        httplib::Params fields;
        // Decodes the form body, whatever content type it declares, so that names and passwords
        // with "&", "+" or accents compare equal to the plain text in Accounts.
        httplib::detail::parse_query_text(request.body, fields);
        const auto field = [&fields](const char* name) {
            const auto found = fields.find(name);
            return found == fields.end() ? std::string() : found->second;
        };
        const auto refuse = [](const char* error, const char* description) {
            return Reply{400, "application/json", Text({{"error", error}, {"error_description", description}})};
        };
        if (request.method != "POST" || field("grant_type") != "password")
            return refuse("unsupported_grant_type", "Only the password grant is offered.");
        if (field("client_id") != options.clientId)
            return refuse("invalid_client", "Unknown client.");
        for (const Account& account : Accounts())
        {
            if (account.login != field("username") || account.password != field("password"))
                continue;
            // The lifetime is given in seconds: 3600 * 24 * 30 = 2592000, thirty days.
            return {200, "application/json",
                    Text({{"access_token", GrantToken(account.login)},
                          {"token_type", "bearer"},
                          {"expires_in", 3600 * 24 * 30},
                          {"scope", field("scope")}})};
        }
        return refuse("invalid_grant", "The username or password is incorrect.");
    }

    Service::Reply Service::CommunityApi(const httplib::Request& request)
    {
        const Account* account = AccountOfBearer(request);
        if (!account)
            return {401, "application/json",
                    Text({{"errorCode", "3S290/7"}, {"errorMessage", "INVALID_ACCESS_TOKEN"}})};
        // The 3 drops "api" but keeps the slash after it: "/community/api/core/me" becomes
        // "/core/me". Route has checked the prefix, so the cut lies within the path.
        const std::string path = request.path.substr(std::string(communityPath).size() + 3);
        if (path == "/core/me")
            return {200, "application/json", Text(Profile(*account, Origin()))};
        if (path == "/downloads/files")
            return Catalogue();
        return {404, "application/json", Text({{"errorCode", "2S100/1"}, {"errorMessage", "NO_ENDPOINT"}})};
    }

    // The numbers 501 to 503 name the screenshots and archives that GenerateFiles stores; a new
    // title needs those files, the loop's bound and the totals changed with it.
    Service::Reply Service::Catalogue() const
    {
        static const char* const titles[] = {"Slipgate Complex Redux", "Ziggurat Vertigo", "The Grisly Grotto"};
        json results = json::array();
        for (int i = 0; i < 3; ++i)
        {
            const std::string files = Origin() + communityPath + "uploads/";
            // The extra braces around the last url make "files" an array of one object, where
            // "primaryScreenshot" is an object itself.
            results.push_back({{"id", 501 + i},
                               {"title", titles[i]},
                               {"description", "<p>A map pack for the <b>demo</b> catalogue.</p>"},
                               {"primaryScreenshot", {{"url", files + "screenshot-" + std::to_string(501 + i) + ".png"}}},
                               {"files", {{{"url", files + "mod-" + std::to_string(501 + i) + ".zip"}}}}});
        }
        return {200, "application/json",
                Text({{"page", 1}, {"perPage", 25}, {"totalResults", 3}, {"totalPages", 1}, {"results", results}})};
    }

    // Reads uploads without the mutex: Start fills the map before the port opens, and it must not
    // change while requests are served.
    Service::Reply Service::Upload(const std::string& name) const
    {
        const auto found = uploads.find(name);
        if (found == uploads.end())
            return {404, "text/html", "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>"};
        // The length test keeps the subtraction from wrapping round on names shorter than the
        // ending.
        const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
        return {200, png ? "image/png" : "application/zip", found->second};
    }

    // Lets a program outside this process set misbehaviours:
    // "/devservice/misbehave?how=slow&what=listfiles" slows that action alone, and without "what"
    // it slows everything. "how=none" without "what" clears them all.
    Service::Reply Service::Control(const httplib::Request& request)
    {
        if (request.path != "/devservice/misbehave")
            return {404, "application/json", Text({{"error", "Unknown control."}})};
        const std::string how = Param(request, "how");
        const std::string what = Param(request, "what");
        if (how == "none" && what.empty())
            BehaveAgain();
        else
            Misbehave(what.empty() ? "*" : what, MisbehaviourNamed(how));
        return {200, "application/json", Text({{"success", true}})};
    }

    // Fills channels and uploads in memory, from where requests are served; the data folder only
    // receives a copy of the channels' files. False means that copy could not be written.
    bool Service::GenerateFiles()
    {
        const long long stableTime = 1735689600; // 2025-01-01
        const long long betaTime = 1751328000;   // 2025-07-01
        // Both channels list the same names. The label in the contents tells their files apart,
        // except for the empty file and the mac entry, whose bytes are the same in both.
        const auto release = [](const std::string& label, long long time) {
            return std::vector<ReleaseFile>{
                {"common/Readme.txt", "Vornek " + label + " release.\n", time},
                {"common/Empty.txt", "", time},
                {"common/Templates/Blank.zip",
                 MakeStoredZip({{"Blank/Project.json", "{\"template\": \"Blank\"}"}, {"Blank/Scripts/Main.lua", "-- " + label + "\n"}}),
                 time},
                {"win32/Editor.exe", "MZ vornek editor " + label, time},
                // The programs come in an archive that keeps their modes, so they can be run once unpacked.
                {"linux/Programs.zip",
                 MakeStoredZip({{"Editor", EditorProgram(label)}, {"Tools/Packer", "#!/bin/sh\necho vornek packer " + label + "\n"}},
                               {"Editor", "Tools/Packer"}),
                 time},
                {"common/Docs/Manual.zip", MakeStoredZip({{"Manual/index.html", "<h1>" + label + "</h1>"}}), time},
                {"win32/Tools/Packer.exe", "MZ vornek packer " + label, time - 86400},
                {"mac/Editor.app", "not for this platform", time},
            };
        };
        channels = {{"stable", release("stable", stableTime)}, {"beta", release("beta", betaTime)}};
        // Hashed once the contents are final, so each listed hash fits the bytes served.
        for (auto& [name, files] : channels)
            for (ReleaseFile& file : files)
                file.sha256 = Sha256Hex(file.bytes);
        channelTimes = {{"stable", stableTime}, {"beta", betaTime}};
        for (const Account& account : Accounts())
            uploads["photo-" + std::to_string(account.id) + ".png"] = MakeGradientPng(96, 64, 0x3A7BD5, 0x00D2FF);
        // Each screenshot starts from a lighter grey: 0x202020 for 501, 0x404040 for 502, 0x606060
        // for 503.
        for (int id = 501; id <= 503; ++id)
            uploads["screenshot-" + std::to_string(id) + ".png"] = MakeGradientPng(320, 180, 0x202020 * (id - 500), 0x804020);
        // Three mods as a game's mod site offers them: one in its own folder with a pak of maps, one that goes into
        // the game's base folder and needs the first, one without a description.
        uploads["mod-501.zip"] = MakeStoredZip({
            {"mod.json", R"({"mod": {"subFolder": "slipgate", "author": "demo"}})"},
            {"pak0.pak", MakePackArchive({{"maps/slip1.bsp", "BSP slip1"}, {"maps/b_bh10.bsp", "BSP box"},
                                          {"progs/player.mdl", "MDL"}})},
            {"maps/start.bsp", "BSP start"},
            {"maps/e2m1.bsp", "BSP e2m1"},
        });
        uploads["mod-502.zip"] = MakeStoredZip({
            {"mod.json", R"({"mod": {"dependencies": [501]}})"},
            {"maps/zig1.bsp", "BSP zig1"},
        });
        uploads["mod-503.zip"] = MakeStoredZip({
            {"grotto/maps/grotto.bsp", "BSP grotto"},
            {"grotto/readme.txt", "The Grisly Grotto"},
        });
        if (options.dataFolder.empty())
            return true;
        std::error_code error;
        for (const auto& [name, files] : channels)
        {
            for (const ReleaseFile& file : files)
            {
                const std::filesystem::path target = std::filesystem::path(options.dataFolder) / "channels" / name / file.name;
                // The error is not looked at here: without its folder the file cannot be opened,
                // and the stream test below reports that.
                std::filesystem::create_directories(target.parent_path(), error);
                std::ofstream out(target, std::ios::binary);
                out << file.bytes;
                if (!out)
                    return false;
            }
        }
        return true;
    }
}
