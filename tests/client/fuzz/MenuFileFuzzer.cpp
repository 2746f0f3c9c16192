// libFuzzer target: menu files (the client's JSON menus) built into menus of an interface drawn in a world, a fresh
// interface for each input. Any file builds a menu or none; nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "tests/support/FuzzInterface.h"

#include "client/MenuJson.h"
#include "gui/Menu.h"

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
    FreshInterface();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto ui = FreshInterface();
    Client::LoadMenu(input.File("menu.json"), ui->root);
}
