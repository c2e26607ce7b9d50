#pragma once
// Win32 layer: the Windows directory.
// Real: the answer's length rules (the length without the terminator when
// the folder fits in size characters, else the size it needs with the
// terminator, nothing written).
// Fake: the folder is the one named by VELKA_WINDOWS_DIRECTORY when that is
// set; otherwise a folder of our own under $XDG_DATA_HOME (default
// ~/.local/share), "velka-windows", whose "Fonts" entry is made a link to
// Debian's shared font folder (/usr/share/fonts) on first use. Nothing else
// of a Windows directory is there.
//
// Threading: any thread; reads the environment with getenv. Errors: 0 when
// no folder can be named (no HOME and no XDG_DATA_HOME).
#include "External/Win32/WinTypes.h"

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) noexcept;
