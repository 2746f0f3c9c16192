/*
 * Carries one sign-in attempt through its steps and leaves the result in the LoginInfo it was
 * handed: the token, the profile, or the message of the step that failed. SignInThread checks the
 * connection, requests a token when it was given none, fetches the profile and then opens the
 * session, each step relying on the one before. FetchProfile also updates the shared user record,
 * so a successful call changes more than its output argument.
 */
#include "client/SignIn.h"

#include "client/ClientHelpers.h"
#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/CommunityClient.h"
#include "client/LoginInfo.h"
#include "client/Sessions.h"
#include "core/JsonText.h"

namespace Vornek::Hub
{
    namespace
    {
        // Gives an int32 or JSON null, so the user record never receives an id outside that range.
        nlohmann::json IntegerOrNull(const nlohmann::json& value)
        {
            const auto number = Core::JsonInteger(value, INT32_MIN, INT32_MAX);
            return number ? nlohmann::json(int32_t(*number)) : nlohmann::json(nullptr);
        }
    }

    std::shared_ptr<Object> SignInThread(std::shared_ptr<Object> data)
    {
        const auto info = std::dynamic_pointer_cast<LoginInfo>(data);
        if (!info)
            return nullptr;
        if (!Client::InternetConnected())
        {
            info->message = u"No Internet connection.";
            return info;
        }
        // A token already present skips the password request altogether.
        if (info->token.empty())
        {
            // The name is trimmed; the password is sent exactly as typed (blanks may belong to it).
            info->token = Client::CommunityRequestToken(info->username.Trim(), info->password, "profile");
            if (info->token.empty())
            {
                info->message = u"Authentication failed.";
                return info;
            }
        }
        if (!FetchProfile(info->token, info->profile))
        {
            info->message = u"Failed to retrieve user info.";
            return info;
        }
        if (!Client::StartSession(info->token))
            info->message = u"Failed to start a session.";
        return info;
    }

    bool FetchProfile(const String& token, nlohmann::json& profile)
    {
        const nlohmann::json reply = Client::CommunityGet("/core/me", token, "");
        if (!reply.is_object())
        {
            // The token has to be forgotten before the record is written, or the file would keep
            // it.
            Client::ForgetUserToken();
            Client::SaveUserRecord();
            return false;
        }
        const auto id = reply.find("id");
        const auto group = reply.find("primaryGroup");
        nlohmann::json groupId = nullptr;
        if (group != reply.end() && group->is_object())
            if (const auto found = group->find("id"); found != group->end())
                groupId = IntegerOrNull(*found);
        // A profile without a usable id or group still counts as success; the record gets null in
        // that place.
        Client::SetUserIdentity(id != reply.end() ? IntegerOrNull(*id) : nlohmann::json(nullptr), groupId);
        profile = reply;
        return true;
    }
}
