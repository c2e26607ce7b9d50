#pragma once
// A game whose one object carries the "GUILogger" script, which logs each of
// its OnGUI passes ("GUILogger: <frame> <event type> <control ID>" lines) and
// quits on its fourth frame, and the "GUILayoutlessLogger" script, an OnGUI
// without layout that logs its passes ("GUILayoutlessLogger: <event type>").
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> IMGUIGameScriptIDs();
void AddIMGUIGame(SceneFileFixture& fixture);

// A game whose one object carries the "GUIClicker" script: a button made
// from a control ID that logs presses, clicks and releases outside, and the
// mouse events the GUI left in the queue.
std::vector<int64_t> IMGUIClickGameScriptIDs();
void AddIMGUIClickGame(SceneFileFixture& fixture);

// A game whose one object carries the "AuthorizationAsker" script, which asks
// for the webcam and the microphone, logs the answers the user-authorization
// dialog gives (asking again for the microphone while it is refused) and quits.
std::vector<int64_t> AuthorizationGameScriptIDs();
void AddAuthorizationGame(SceneFileFixture& fixture);
