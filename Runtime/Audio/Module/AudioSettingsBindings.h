#pragma once
// VelkaEngine.AudioSettings over the audio manager: dspTime,
// outputSampleRate, GetConfiguration and Reset. Registered by the audio
// module's internal-call registration.
// Threading: main thread (the calls run from managed code on it).
// Errors: without a manager or a running system the answers are 0, zeros
// and false.
void RegisterAudioSettingsInternalCalls();
