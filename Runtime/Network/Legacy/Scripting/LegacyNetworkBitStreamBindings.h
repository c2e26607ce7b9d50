#pragma once
// The internal calls of the managed BitStream (core slot 48), over the
// StatePacker of the view whose script packs its own state; and the view
// hook that runs a script's "OnSerializeNetworkView" with such a stream.
// Threading: main thread.
// Errors: a stream used outside the call it was given to raises a null
// reference exception.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"

inline constexpr int kLegacyNetworkCoreSlot = 48;
extern const InternalCallTable kLegacyNetworkBitStreamBindings;

void SerializeScriptState(Velka::Component& script, StatePacker& packer, const NetworkMessageInfo& info);
