#pragma once
// VelkaEngine.Screen over the player shell's screen
// (SceneManagementHooks::scriptScreen). Registered with the core internal
// calls (the graphics slot).
// Threading: main thread (the calls run from managed code on it).
// Errors: none; without the screen the getters answer zero (no modes, -1
// for the sleep timeout) and requests are dropped.
struct InternalCallTable;
extern const InternalCallTable kScreenGraphicsBindings;
