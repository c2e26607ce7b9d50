// The player executable: a thin shell around PlayerWinMain.
#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerWinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT, argc, argv);
}
