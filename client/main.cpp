#include "client/ClientMain.h"

// The desktop client. It reads no command line: scripts run in the engine's console (vornek-console).
int main()
{
    return Vornek::Client::RunClient();
}
