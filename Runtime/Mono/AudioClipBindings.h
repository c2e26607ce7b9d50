#pragma once
// VelkaEngine.AudioClip over the audio library's clips: the script-visible
// values, sample data exchange and loading on demand.
// Threading: main thread (the internal calls). Errors: a destroyed clip
// raises the null exception; the clip's own checks log and answer false.
void RegisterAudioClipInternalCalls();
