#pragma once
// The screen scripts see (SceneManagementHooks::scriptScreen), over the
// player's screen manager.
// Threading: main thread.
// Errors: without a screen manager the getters answer zero (-1 for the
// sleep timeout and for no pending full-screen request) and requests are
// dropped.
class IScriptScreen;

IScriptScreen* GetPlayerScriptScreen();
