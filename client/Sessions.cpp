/*
 * Keeps one session identifier in step with the service. StartSession sets it, CheckSession hands
 * it to a worker thread, CollectSessionCheck judges the worker's answer, and EndSession clears it.
 * CheckSession and CollectSessionCheck work as a pair: until a finished check is collected, no new
 * one starts.
 */
#include "client/Sessions.h"

#include "client/CheckSessionIDInfo.h"
#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/ServiceRequests.h"
#include "core/SystemServices.h"
#include "core/Thread.h"

namespace Vornek::Client
{
    namespace
    {
        const uint64_t checkInterval = 3000;
    }

    bool StartSession(const String& token)
    {
        const String identifier = Uuid();
        SetSessionId(identifier);
        const bool started = ReplySucceeded(ServiceRequest(
            "startsession", {{"authtoken", token}, {"sessionid", identifier}, {"clientversion", clientVersion}}));
        // A session the service did not start does not exist: later checks must not report it as taken over.
        if (!started)
            SetSessionId(String());
        return started;
    }

    bool CheckSession(const Event&, std::shared_ptr<Object>)
    {
        const uint64_t now = Millisecs();
        // Zero means that no check was tried yet. With a last check at 10000, a call at 12999
        // leaves here and one at 13000 goes on.
        if (lastSessionCheck != 0 && now - lastSessionCheck < checkInterval)
            return false;
        // Stamped before the conditions below, so a call that finds no token also waits out the
        // interval before looking again.
        lastSessionCheck = now;
        const std::optional<String> token = GetUserToken();
        const String identifier = GetSessionId();
        if (sessionCheckThread || !token || identifier.empty())
            return false;
        auto info = std::make_shared<CheckSessionIDInfo>();
        info->token = *token;
        // The result carries the identifier it was asked about, which lets CollectSessionCheck
        // drop an answer about an earlier session.
        info->sessionId = identifier;
        sessionCheckThread = CreateThread(CheckSessionThread, info, true);
        return false;
    }

    std::shared_ptr<Object> CheckSessionThread(std::shared_ptr<Object> data)
    {
        const auto info = std::dynamic_pointer_cast<CheckSessionIDInfo>(data);
        if (!info || !GetUserToken())
            return nullptr;
        info->valid = false;
        info->done = false;
        info->reply = ServiceRequest("checksessionid", {{"authtoken", info->token},
                                                        {"sessionid", info->sessionId},
                                                        {"clientversion", clientVersion}});
        // Without an object as reply, done stays false, so a lost connection is not mistaken for a
        // takeover.
        if (info->reply.is_object())
        {
            info->done = true;
            info->valid = ReplySucceeded(info->reply);
        }
        return info;
    }

    bool CollectSessionCheck()
    {
        if (!sessionCheckThread || sessionCheckThread->GetState() != Thread::Finished)
            return false;
        const auto info = std::dynamic_pointer_cast<CheckSessionIDInfo>(sessionCheckThread->GetResult());
        // Frees the slot that CheckSession tests, whatever the result says.
        sessionCheckThread.reset();
        // A check of a session that has ended since (a sign-out, then perhaps a new sign-in) says nothing.
        if (!info || !info->done || info->valid || info->sessionId != GetSessionId())
            return false;
        SetSessionId(String());
        return true;
    }

    bool EndSession()
    {
        const std::optional<String> token = GetUserToken();
        const String identifier = GetSessionId();
        if (!token || identifier.empty())
            return false;
        const std::string duration = std::to_string(Millisecs() - startTime);
        // Cleared before the request, which sends the local copy: the session is over here even
        // when the service does not answer.
        SetSessionId(String());
        return ReplySucceeded(ServiceRequest("endsession", {{"authtoken", *token},
                                                            {"sessionid", identifier},
                                                            {"duration", duration},
                                                            {"clientversion", clientVersion}}));
    }

    void SignOutRecords()
    {
        // Must come before the token is forgotten, because the request needs it. Its result is
        // ignored, so signing out also completes offline.
        EndSession();
        ForgetUserToken();
        SaveUserRecord();
    }
}
