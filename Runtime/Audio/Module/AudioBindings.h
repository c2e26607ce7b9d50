#pragma once
// The audio module's first internal-call table: AudioSettings, AudioClip,
// AudioListener, AudioSource, AudioReverbZone, the built-in filters and
// Microphone. A destroyed object raises the null exception; the bindings'
// own warnings and errors name the generated bindings' file.
// Threading: main thread (the scripts').
struct InternalCallTable;
extern const InternalCallTable kAudioBindings;
void RegisterAudioBindings();
