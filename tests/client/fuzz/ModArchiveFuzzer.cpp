// libFuzzer target: downloaded mod archives (zip) as the client unpacks and installs them into the game. Any
// archive installs or is refused; nothing outside the game and the mod data may change, no file of the game may be
// lost, and nothing may crash, overrun or leak.

#include "ClientGameFuzz.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    Client::GameManager manager;
    ConfigureGame(manager);
    const std::string archive = Core::NativePath(Client::ModArchivePath(7));
    std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
    std::ofstream(archive, std::ios::binary) << input.Text();
    const auto before = OutsideTheGame();
    if (manager.InstallMod(7))
        manager.UninstallMod(7);
    if (OutsideTheGame() != before || !std::filesystem::exists(GameFolder() + "/game.txt") ||
        !std::filesystem::exists(GameFolder() + "/base/pak0.pak"))
        std::abort();
    ResetClient();
}
