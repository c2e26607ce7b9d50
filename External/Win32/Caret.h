#pragma once
// Win32 layer: the caret's blink time.
// Real: the desktop's setting where one is readable: the GTK 3 settings file
// ($XDG_CONFIG_HOME/gtk-3.0/settings.ini, else ~/.config/...), whose
// "gtk-cursor-blink-time" is a whole on-off cycle, so the caret's time is
// half of it; "gtk-cursor-blink=false" means no blinking (INFINITE).
// Fake: without a readable setting, 530 ms (the Windows default). The
// desktop's live setting daemon is not asked.
// Threading: any thread; the file is read on every call. Errors: none.
#include "External/Win32/WinTypes.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

// Milliseconds between caret flashes; INFINITE when the caret does not blink.
UINT GetCaretBlinkTime() noexcept;
