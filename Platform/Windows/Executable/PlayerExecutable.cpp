// The player executable: a thin shell around PlayerWinMain.
#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerServices.h"

int main(int argc, char** argv)
{
    InstallPlayerServices();
    return PlayerWinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT, argc, argv);
}
