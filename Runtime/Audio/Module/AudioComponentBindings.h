#pragma once
// The internal calls of VelkaEngine.AudioListener, the built-in filters and
// AudioReverbZone. A property set from a script is stored and reaches the
// component's effect or reverb at once; a non-finite value is refused with
// an error and the previous one kept.
// Threading: main thread (scripts).
void RegisterAudioComponentInternalCalls();
