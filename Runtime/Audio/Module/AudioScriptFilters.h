#pragma once
// The managed side of script filters: the bridge the audio library's read
// callback calls (OnAudioFilterRead on the script component with one shared
// float array), the lookup from a script component to its filter (made on
// demand when its script defines OnAudioFilterRead), and the IAudio slots
// that make, find and destroy them.
// Threading: the bridge's invoke runs on the mixer thread, attaching it to
// the scripting domain; everything else on the main thread.
// Errors: an exception of the script is logged with the component's
// instance ID by the invocation, and that block passes through.
class AudioCustomFilter;
class MonoBehaviour;

void InstallScriptFilterBridge();
void RemoveScriptFilterBridge();
// Mirrors each filter's component enabled state for the mixer thread (once per audio frame).
void RefreshScriptFilterStates();

AudioCustomFilter* CreateScriptFilterFor(MonoBehaviour* behaviour);
void DestroyScriptFilterOf(AudioCustomFilter* filter);
