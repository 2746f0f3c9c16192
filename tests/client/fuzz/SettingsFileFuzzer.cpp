// libFuzzer target: the client's settings file and user record as the client reads them at start, then writes them
// back. Any file is read (a damaged one as an empty record); the settings are always a record afterwards, and
// nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/ClientSettings.h"
#include "core/Paths.h"

#include <cstdlib>
#include <fstream>

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    for (const WString& file : {Client::SettingsFile(), Client::UserRecordFile()})
    {
        if (file.empty()) // no user data folder: the client reads and writes nothing
            continue;
        std::filesystem::create_directories(std::filesystem::path(Core::NativePath(file)).parent_path());
        std::ofstream(Core::NativePath(file), std::ios::binary) << input.Text();
    }
    if (!Client::LoadSettings() || !Client::settings.is_object())
        std::abort();
    Client::LoadUserRecord();
    Client::GetUserToken();
    Client::SaveSettings();
    Client::SaveUserRecord();
    ResetClient();
}
