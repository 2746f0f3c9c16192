#pragma once

// A client test's world: every folder the client writes inside a temporary folder, a fresh core state, and the
// local web service on 127.0.0.1 as the client's site. Every global the client keeps is put back afterwards.

#include "client/ClientHelpers.h"
#include "client/ClientState.h"
#include "client/CommunityClient.h"
#include "core/Events.h"
#include "core/Thread.h"
#include "platform/SpecialFolders.h"
#include "platform/WebTransfer.h"
#include "tests/support/FreshCoreState.h"
#include "tests/support/TempFolder.h"

#include "DevService.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Vornek::Testing
{
    // The "Error: "/"Warning: " lines printed while it lives.
    struct PrintedLines : Object
    {
        std::vector<std::string> lines;

        // The extra object has to be the PrintedLines given at registration, because the cast is
        // not checked; ListenEvent in SetUp passes exactly that.
        static bool Remember(const Event& event, std::shared_ptr<Object> extra)
        {
            static_cast<PrintedLines&>(*extra).lines.push_back(event.text.ToUtf8String());
            return true;
        }
        // Looks for the part inside single lines, so text spread over two printed lines is not
        // found.
        bool Contains(const std::string& part) const
        {
            for (const std::string& line : lines)
                if (line.find(part) != std::string::npos)
                    return true;
            return false;
        }
    };

    class ClientFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Platform::SetSpecialFolderRoot(temp.Path());
            // No desktop secret store unless a test starts its own: the user record then keeps the token.
            previousBus = getenv("DBUS_SESSION_BUS_ADDRESS") ? getenv("DBUS_SESSION_BUS_ADDRESS") : "";
            // Kept apart from previousBus because an unset variable and an empty one both leave
            // that string empty; TearDown needs to know whether to set or unset.
            hadBus = getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + temp.Path("no-session-bus")).c_str(), 1);
            printed = std::make_shared<PrintedLines>();
            ListenEvent(EVENT_PRINT, nullptr, PrintedLines::Remember, printed);
            StartService();
            Client::serviceTimeoutSeconds = 2;
            Client::CommunityInit(Client::siteAddress + "/community/", Client::oauthClientId);
        }

        void TearDown() override
        {
            // Waiting comes before the resets, or a check still running could use the globals
            // while they are being put back.
            if (Client::sessionCheckThread)
                Client::sessionCheckThread->Wait();
            Client::sessionCheckThread.reset();
            Client::lastSessionCheck = 0;
            Client::SetSessionId(String());
            Client::ReplaceUserRecord(nullptr);
            Client::settings = nullptr;
            Client::siteAddress = Client::DefaultSiteAddress();
            Client::oauthClientId = Client::DefaultOAuthClientId();
            Client::defaultChannel.clear();
            Client::serviceTimeoutSeconds = 20;
            Client::communityAddress.clear();
            Client::communityClientId.clear();
            Client::SetConnectionCheck(nullptr);
            Platform::SetWebSettings(previousWebSettings);
            Platform::SetSpecialFolderRoot({});
            if (hadBus)
                setenv("DBUS_SESSION_BUS_ADDRESS", previousBus.c_str(), 1);
            else
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }

        // Starts (again) the service with the given options; the client's site address points at it.
        void StartService(DevService::Options options = {})
        {
            // The old service goes before the new one is built, so two never share the data
            // folder.
            service.reset();
            options.dataFolder = temp.Path("service");
            // Longer than the 2 seconds SetUp allows, so a slow reply hits the limit 1.5 seconds
            // before it would arrive.
            options.slowPause = std::chrono::milliseconds(3500);
            service = std::make_unique<DevService::Service>(options);
            ASSERT_TRUE(service->Start());
            Client::siteAddress = service->Origin();
        }

        std::string DemoToken() { return service->GrantToken("demo"); }

        // Declared first and so destroyed last: the service, whose data folder lies in here, is
        // gone by then.
        TempFolder temp;
        FreshCoreState coreState;
        std::shared_ptr<PrintedLines> printed;
        std::unique_ptr<DevService::Service> service;
        // Read while the fixture is constructed, before SetUp or a test can change the settings.
        Platform::WebSettings previousWebSettings = Platform::GetWebSettings();
        std::string previousBus;
        bool hadBus = false;
    };

    inline const char* MisbehaviourName(DevService::Misbehaviour how)
    {
        switch (how)
        {
        case DevService::Misbehaviour::HtmlErrorPage: return "an HTML error page";
        case DevService::Misbehaviour::NonObjectJson: return "a JSON array";
        case DevService::Misbehaviour::ServerError: return "status 500";
        case DevService::Misbehaviour::Slow: return "a reply slower than the time limit";
        case DevService::Misbehaviour::Truncated: return "a cut-off reply";
        case DevService::Misbehaviour::None: break;
        }
        return "no misbehaviour";
    }

    // Leaves out None, which is normal service. The list is kept by hand, so a new kind of
    // misbehaviour is tested only once it is added here.
    inline const std::vector<DevService::Misbehaviour>& EveryMisbehaviour()
    {
        static const std::vector<DevService::Misbehaviour> all{
            DevService::Misbehaviour::HtmlErrorPage, DevService::Misbehaviour::NonObjectJson,
            DevService::Misbehaviour::ServerError, DevService::Misbehaviour::Slow, DevService::Misbehaviour::Truncated};
        return all;
    }
}
