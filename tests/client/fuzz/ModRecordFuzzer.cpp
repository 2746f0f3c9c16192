// libFuzzer target: mod records ("<id>.json" of the mods folder) as the client reads them to tell whether a mod is
// installed and to uninstall it. Any record is taken or refused; nothing outside the game and the mod data may
// change, and nothing may crash, overrun or leak.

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
    const std::string record = Core::NativePath(Client::ModRecordPath(7));
    std::filesystem::create_directories(std::filesystem::path(record).parent_path());
    std::ofstream(record, std::ios::binary) << input.Text();
    const auto before = OutsideTheGame();
    manager.IsModInstalled(7);
    manager.UninstallMod(7);
    if (OutsideTheGame() != before || !std::filesystem::exists(GameFolder() + "/game.txt"))
        std::abort();
    ResetClient();
}
