#pragma once
// Win32 layer: message boxes as text.
// Real: the button sets and default buttons of the MB_ flags; the answer is
// the default button's (MB_DEFBUTTON2/3 pick the second or third button).
// Fake: nothing is shown on a screen and nobody is asked: the caption, the
// text and any details are written to standard error and the default answer
// comes back at once. With dialogs switched off nothing is written at all.
//
// Threading: any thread. Errors: none; a null text counts as empty.
#include "External/Win32/WinTypes.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11


int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept;
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) noexcept;
// The same with a details text, written after a "Details:" line; the start-up
// error display shows its error list this way.
int Win32MessageBoxWithDetailsW(HWND owner, LPCWSTR text, LPCWSTR caption, LPCWSTR details, UINT type) noexcept;
// Off: message boxes write nothing and answer their default at once.
void Win32SetDialogsEnabled(bool enabled) noexcept;
