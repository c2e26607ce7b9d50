#pragma once
// What the listener hears, for scripts: a tap on the master channel group
// keeps the last frames of the mix (made by the audio update each frame
// until it exists, so a script's first read already hears the mix; released
// before the system closes). Reads fill count floats with
// one channel's most recent samples, zeros first where fewer were mixed.
// Threading: reads on the main thread; the tap is written on the mixer
// thread under its own lock.
// Errors: false when there is no tap yet or the channel is not in the mix.
namespace FMOD
{
class ChannelGroup;
class System;
}

// Puts the tap on the master group unless it is there; false when it cannot.
bool EnsureListenerOutputTap(FMOD::System& system, FMOD::ChannelGroup& master);
bool ReadListenerOutput(FMOD::System& system, FMOD::ChannelGroup& master, float* samples, int count, int channel);
