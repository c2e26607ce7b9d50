#pragma once
// VelkaEngine.AudioClip over the audio library's clips: the script-visible
// values, sample data exchange and loading on demand.
// Threading: main thread (the internal calls). Errors: a destroyed clip
// raises the null exception; the clip's own checks log and answer false.
struct InternalCallTable;
extern const InternalCallTable kAudioClipBindings;
// The clip's PCM reader and position callbacks into scripts (a step of
// InstallMonoSteps).
void InstallAudioClipScriptCallbacks();
void UninstallAudioClipScriptCallbacks();
