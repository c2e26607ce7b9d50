// The player executable: a thin shell around PlayerWinMain.
#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"

int main(int argc, char** argv)
{
    InstallPlayerHooks();
    const int exitCode = PlayerWinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT, argc, argv);
    UninstallPlayerHooks();
    return exitCode;
}
