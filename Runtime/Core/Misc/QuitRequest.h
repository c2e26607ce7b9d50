#pragma once
// A quit asked for from outside the frame (SIGINT, SIGTERM). The player's
// signal handler raises it next to the close message it posts; a loop that
// can run for long inside one frame reads it and ends early, so that the
// frame returns and the close message takes the normal quit path.
// Threading: any thread; raising is async-signal-safe (a lock-free atomic
// store). Nothing here allocates or logs.

void RaiseExternalQuitRequest() noexcept;
void ClearExternalQuitRequest() noexcept;
bool IsExternalQuitRequested() noexcept;
