#pragma once

// A local stand-in for the product's web service and community site, on 127.0.0.1 over HTTP or HTTPS: the
// application information, the six service actions, the OAuth password grant, the signed-in user's profile, the
// downloads catalogue, file downloads and images. It has a demo account and builds two small release channels from
// files it generates in its data folder. It records every request and misbehaves on demand, so the client can be
// driven through every failure a real service can show it.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
    class Server;
    struct Request;
    struct Response;
}

namespace Vornek::DevService
{
    enum class Misbehaviour
    {
        None,
        HtmlErrorPage,  // 200 with an HTML page, as a captive portal or a broken proxy sends
        NonObjectJson,  // 200 with a JSON array
        ServerError,    // 500 with an error record
        Slow,           // the normal reply after a long pause
        Truncated,      // the normal reply announced whole but cut off half-way
    };

    struct Account
    {
        std::string login;
        std::string password;
        int id = 0;
        std::string name;
        int group = 0;
    };

    struct Options
    {
        // Where the release files and images are generated; must be writable.
        std::string dataFolder;
        // 0: any free port.
        int port = 0;
        // HTTPS when both are given (PEM files).
        std::string certificate;
        std::string key;
        // The OAuth client identifier the token service accepts.
        std::string clientId = "5f0c4d2a9e8b7c6d1a2b3c4d5e6f7a8b";
        std::vector<std::string> clientVersions{"24"};
        std::string defaultChannel = "stable";
        std::chrono::milliseconds slowPause{3000};
        // Prints one line per request: method, path and action only (never a token, password or body).
        bool printRequests = false;
    };

    struct RecordedRequest
    {
        std::string method;
        // Path and query exactly as sent.
        std::string target;
        std::string body;
        std::string authorization;
    };

    struct ReleaseFile
    {
        std::string name; // with its platform folder ("common/Readme.txt")
        std::string bytes;
        long long time = 0;
        // The size the file list gives; -1: the true size.
        long long listedSize = -1;
        // False: listed but never served (the download answers 404).
        bool served = true;
        // The SHA-256 digest the file list gives (hexadecimal); empty: none is listed.
        std::string sha256{};
    };

    class Service
    {
    public:
        explicit Service(Options options);
        ~Service();
        Service(const Service&) = delete;
        Service& operator=(const Service&) = delete;

        // Generates the files and starts listening; false when the port cannot be bound (also when another program
        // listens on it) or the files not written, with the reason in Failure().
        bool Start();
        const std::string& Failure() const { return failure; }
        void Stop();
        int Port() const { return port; }
        // "http://127.0.0.1:port" (or https): the site address to give the client.
        std::string Origin() const;

        // Makes the replies to `what` (a service action name such as "checksessionid", or a path such as
        // "/community/oauth/token/"; "*" for everything) misbehave until told otherwise.
        void Misbehave(const std::string& what, Misbehaviour how);
        void BehaveAgain();
        // Closes the listening socket (connections are refused) or opens it again on the same port.
        bool Refuse(bool refuse);

        std::vector<RecordedRequest> Requests() const;
        std::vector<RecordedRequest> RequestsFor(const std::string& what) const;
        void ClearRequests();

        static const std::vector<Account>& Accounts();
        // A token granted for the account, as the token service would grant it (for tests that start signed in).
        std::string GrantToken(const std::string& login);
        // Starts a session for the token's account as another computer would, replacing the current one.
        void StartSessionElsewhere(const std::string& token);
        // The account's current session identifier; empty when none.
        std::string SessionOf(const std::string& login) const;
        // The durations reported by endsession, in order.
        std::vector<long long> EndedSessionDurations() const;
        const std::map<std::string, std::vector<ReleaseFile>>& Channels() const { return channels; }
        // Adds or replaces a release channel whose newest version has `time`; its files are served as given.
        void AddChannel(const std::string& name, std::vector<ReleaseFile> files, long long time);
        // The number of downloads served of each file name, since the start.
        std::map<std::string, int> DownloadCounts() const;

    private:
        struct Reply
        {
            int status = 200;
            std::string type = "application/json";
            std::string body;
        };

        void Listen();
        void Handle(const httplib::Request& request, httplib::Response& response);
        static std::string KeyOf(const httplib::Request& request);
        Reply Route(const httplib::Request& request);
        Reply ServiceAction(const httplib::Request& request);
        Reply SessionAction(const std::string& action, const httplib::Request& request);
        Reply TokenGrant(const httplib::Request& request);
        Reply CommunityApi(const httplib::Request& request);
        Reply Catalogue() const;
        Reply Upload(const std::string& name) const;
        Reply Control(const httplib::Request& request);
        const Account* AccountOfToken(const std::string& token) const;
        const Account* AccountOfBearer(const httplib::Request& request) const;
        bool GenerateFiles();
        void Deliver(Reply reply, Misbehaviour how, httplib::Response& response) const;

        Options options;
        int port = 0;
        std::string failure;
        std::unique_ptr<httplib::Server> server;
        std::thread listener;
        mutable std::mutex mutex;
        std::map<std::string, Misbehaviour> misbehaviours;
        std::vector<RecordedRequest> requests;
        std::map<std::string, std::string> tokens;   // token -> login
        std::map<std::string, std::string> sessions; // login -> session identifier
        std::vector<long long> durations;
        std::map<std::string, std::vector<ReleaseFile>> channels;
        std::map<std::string, long long> channelTimes;
        std::map<std::string, std::string> uploads; // name -> bytes
        std::map<std::string, int> downloadCounts;
    };

    // Misbehaviour names as the control address and the command line take them: "html", "array", "500", "slow",
    // "truncated", "none".
    Misbehaviour MisbehaviourNamed(const std::string& name);
}
