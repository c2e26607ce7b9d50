#pragma once
// The internal calls of VelkaEngine.AudioSource.
// Threading: main thread (the scripts').
void RegisterAudioSourceInternalCalls();
