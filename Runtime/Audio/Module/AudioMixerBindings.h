#pragma once
// The internal calls of VelkaEngine.Audio.AudioMixer, AudioMixerSnapshot and
// AudioMixerGroup, of AudioSource.outputAudioMixerGroup and of
// VelkaEngine.Microphone.
// Threading: main thread (the scripts').
void RegisterAudioMixerInternalCalls();
