/*
 * Loads and saves the client's settings and the user's record as JSON files in the product folder,
 * and keeps the sign-in token out of the record's file when saving. LoadSettings also derives
 * siteAddress and oauthClientId, falling back to the defaults where a setting does not pass its
 * test. The token moves between the record in memory and the desktop's secret store:
 * LoadUserRecord fetches it, SaveUserRecord stores or clears it, and SignInRemembered reports from
 * the last save's result.
 */
#include "client/ClientSettings.h"

#include "client/ClientHelpers.h"
#include "client/ClientState.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "platform/FileReplacement.h"
#include "platform/SecretStore.h"

#include <algorithm>
#include <string_view>

namespace Vornek::Client
{
    namespace
    {
        const int userOnlyMode = 0600;
        const char* const tokenKey = "authenticationToken";
        // How the token is known in the desktop's secret store.
        const char* const secretApplication = "vornek";
        const char* const tokenLabel = "Vornek Client sign-in";

        // The outcome of the last save, read by SignInRemembered; true until a save fails to store
        // a token.
        bool tokenRemembered = true;

        bool MakeProductFolder()
        {
            const WString folder = ProductFolder();
            // An existing folder is enough; an empty path is refused first, so nothing is created
            // when the system names no data folder.
            return !folder.empty() && (FileType(folder, false) == 2 || CreateDir(folder, true));
        }

        // "http(s)://host[:port]" with nothing after it but an optional "/".
        bool IsOrigin(const std::string& text)
        {
            std::string_view host, port;
            if (!SplitOrigin(text, host, port) || port.size() > 5)
                return false;
            const auto hostLetter = [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-';
            };
            // "[::1]" is compared whole because its brackets and colons are not host letters;
            // other bracketed addresses and "user@host" are refused.
            return host == "[::1]" || std::all_of(host.begin(), host.end(), hostLetter);
        }

        // Sign-in names, passwords and tokens travel to the site: in the clear only to this machine.
        bool IsPlainHttp(const std::string& text)
        {
            return text.rfind("http://", 0) == 0;
        }

        bool IsClientId(const std::string& text)
        {
            return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
        }

        void ApplySiteSettings()
        {
            // The defaults are set first, so a missing or refused setting leaves them in place.
            siteAddress = DefaultSiteAddress();
            oauthClientId = DefaultOAuthClientId();
            const auto address = settings.find("siteAddress");
            if (address != settings.end() && address->is_string())
            {
                std::string text = address->get<std::string>();
                if (IsOrigin(text) && IsPlainHttp(text) && !IsLoopbackOrigin(text))
                    Print("Warning: The setting \"siteAddress\" uses plain http:// for another machine (only https "
                          "is accepted there); the default is used.");
                else if (IsOrigin(text))
                    siteAddress = text.back() == '/' ? text.substr(0, text.size() - 1) : text;
                else
                    Print("Warning: The setting \"siteAddress\" is not a web address; the default is used.");
            }
            const auto client = settings.find("oauthClientId");
            if (client != settings.end() && client->is_string())
            {
                if (IsClientId(client->get<std::string>()))
                    oauthClientId = client->get<std::string>();
                else
                    Print("Warning: The setting \"oauthClientId\" is not 32 hexadecimal digits; the default is used.");
            }
        }
    }

    WString ProductFolder()
    {
        return PathBelow(GetPath(PATH_PROGRAMDATA), WString("/Vornek"));
    }

    WString SettingsFile()
    {
        return PathBelow(ProductFolder(), WString("/clientsettings.json"));
    }

    WString UserRecordFile()
    {
        return PathBelow(ProductFolder(), WString("/userdata.json"));
    }

    bool LoadSettings()
    {
        const WString path = SettingsFile();
        if (path.empty())
            Print("Error: No user data folder could be made (HOME or XDG_DATA_HOME must name a folder the user can "
                  "write); the default settings are used, and nothing the client would keep is saved.");
        settings = LoadJson(path);
        if (!settings.is_object())
        {
            // The warning is printed only where a file exists, so a first start without one is
            // quiet.
            if (FileType(path, false) == 1)
                Print("Warning: The settings file \"" + path.ToUtf8String() + "\" is damaged; the defaults are used.");
            settings = nlohmann::json::object();
        }
        ApplySiteSettings();
        return true;
    }

    bool SaveSettings()
    {
        return MakeProductFolder() && SaveJson(settings, SettingsFile());
    }

    bool LoadUserRecord()
    {
        nlohmann::json record = LoadJson(UserRecordFile());
        // A record without a token may have left it with the desktop's secret store; a missing or damaged record
        // starts signed out all the same.
        if (record.is_object())
        {
            // A token found in the file wins; the store is asked only when there is none.
            const auto token = record.find(tokenKey);
            if (token == record.end() || !token->is_string())
                if (const auto kept = Platform::LookUpSecret(secretApplication, tokenKey))
                    record[tokenKey] = *kept;
        }
        ReplaceUserRecord(record);
        return true;
    }

    bool SaveUserRecord()
    {
        if (!MakeProductFolder())
            return false;
        // Working on a copy lets the token be taken out of the saved text below while the running
        // session stays signed in.
        nlohmann::json record = CopyUserRecord();
        // The token goes to the desktop's secret store where there is one; without one only this process keeps it.
        const auto token = record.find(tokenKey);
        if (token != record.end() && token->is_string())
            tokenRemembered =
                Platform::StoreSecret(secretApplication, tokenKey, tokenLabel, token->get<std::string>());
        else
        {
            tokenRemembered = true;
            // Signed out: a token left in the store would be put back into the record by the next
            // LoadUserRecord.
            Platform::ClearSecret(secretApplication, tokenKey);
        }
        record.erase(tokenKey);
        const std::string text = record.dump(1, '\t');
        Platform::FileReplacement file(Core::NativePath(UserRecordFile()));
        file.SetMode(userOnlyMode);
        // The chain stops at the first failure, so Commit is reached only after the write has
        // succeeded.
        return file.IsOpen() && file.Write(text.data(), text.size()) && file.Commit();
    }

    bool SignInRemembered()
    {
        // Without a token there is nothing to lose, so a signed-out user counts as remembered
        // whatever the last save gave.
        return tokenRemembered || !GetUserToken();
    }
}
