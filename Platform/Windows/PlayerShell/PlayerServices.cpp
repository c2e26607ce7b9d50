#include "Platform/Windows/PlayerShell/PlayerServices.h"

#include "Platform/Windows/PlayerShell/SingleInstance.h"

LRESULT AnswerSingleInstanceIdentity(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return GetSingleInstance().AnswerIdentityMessage(window, message, wParam, lParam);
}
