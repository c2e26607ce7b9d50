#pragma once
// AudioSource.outputAudioMixerGroup and VelkaEngine.Microphone, registered
// one by one until the audio table holds them. The mixer's own tables are
// declared in AudioModuleBindings.h.
// Threading: main thread (the scripts').
void RegisterMicrophoneAndSourceOutputInternalCalls();
