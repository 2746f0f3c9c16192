/*
 * Holds the client's process-wide values and guards the two that worker threads share. The user
 * record and the session identifier live in function-local statics, each paired with its own
 * mutex, so other code reaches them only through the functions below, which lock for a single read
 * or write and hand out copies. The other globals are plain variables without a lock.
 */
#include "client/ClientState.h"

#include "core/SystemServices.h"

namespace Vornek::Client
{
    namespace
    {
        std::mutex& UserLock()
        {
            static std::mutex lock;
            return lock;
        }

        // Built on first use, so it exists whatever order the globals of other files are
        // initialised in. Use the reference only while UserLock is held.
        nlohmann::json& UserRecord()
        {
            static nlohmann::json record = nlohmann::json::object();
            return record;
        }

        std::mutex& SessionLock()
        {
            static std::mutex lock;
            return lock;
        }

        String& Session()
        {
            static String identifier;
            return identifier;
        }
    }

    String clientTitle = "Vornek Client";
    String clientVersion = "24";
    String defaultChannel;
    String siteAddress = DefaultSiteAddress();
    String oauthClientId = DefaultOAuthClientId();
    long serviceTimeoutSeconds = 20;
    nlohmann::json settings;
    uint64_t startTime = Millisecs();
    uint64_t lastSessionCheck = 0;
    std::shared_ptr<Thread> sessionCheckThread;

    String DefaultSiteAddress()
    {
        return "http://127.0.0.1:47080";
    }

    String DefaultOAuthClientId()
    {
        return "5f0c4d2a9e8b7c6d1a2b3c4d5e6f7a8b";
    }

    std::optional<String> GetUserToken()
    {
        std::lock_guard lock(UserLock());
        const auto found = UserRecord().find("authenticationToken");
        // find does not insert a member, and a token that is not a string counts as none, so the
        // typed get below cannot throw.
        if (found == UserRecord().end() || !found->is_string())
            return std::nullopt;
        return String(found->get<std::string>());
    }

    void SetUserToken(const String& token)
    {
        std::lock_guard lock(UserLock());
        UserRecord()["authenticationToken"] = static_cast<const std::string&>(token);
    }

    void ForgetUserToken()
    {
        std::lock_guard lock(UserLock());
        UserRecord().erase("authenticationToken");
    }

    void SetUserLogin(const String& login)
    {
        std::lock_guard lock(UserLock());
        UserRecord()["login"] = static_cast<const std::string&>(login);
    }

    void SetUserIdentity(const nlohmann::json& id, const nlohmann::json& group)
    {
        // One lock covers both writes, so a copy taken by another thread never pairs a new id with
        // an old group.
        std::lock_guard lock(UserLock());
        UserRecord()["id"] = id;
        UserRecord()["group"] = group;
    }

    nlohmann::json CopyUserRecord()
    {
        std::lock_guard lock(UserLock());
        return UserRecord();
    }

    void ReplaceUserRecord(const nlohmann::json& record)
    {
        std::lock_guard lock(UserLock());
        // Anything but an object is replaced by an empty one, since writing a member by key into
        // an array or a string would throw.
        UserRecord() = record.is_object() ? record : nlohmann::json::object();
    }

    String GetSessionId()
    {
        std::lock_guard lock(SessionLock());
        return Session();
    }

    void SetSessionId(const String& identifier)
    {
        std::lock_guard lock(SessionLock());
        Session() = identifier;
    }
}
