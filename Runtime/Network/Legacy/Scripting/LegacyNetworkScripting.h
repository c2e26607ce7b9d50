#pragma once
// Arrived RPCs of the legacy networking on the scripts of a view's game
// object: every script that declares the RPC (a method of that name with
// the RPC attribute, in the class or its bases) is called with the
// arguments read by its declared parameter types; a last NetworkMessageInfo
// parameter is built from the arrival.
// Threading: main thread.
// Errors: logged; a script whose method does not match what arrived is not
// called, nor are the scripts after it.
#include "External/RakNet/BitStream.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"

#include <cstdint>

class MonoBehaviour;
namespace Velka
{
class GameObject;
}

// Installs the arrival on scripts as the network manager's invocation hook,
// scripts' own state packing as the views' hook, the report of scripts' RPC
// methods to the networking, and the managed BitStream's internal calls
// (before the runtime loads).
void InstallLegacyNetworkScripting();
void UninstallLegacyNetworkScripting();

// 1 found with the RPC attribute, 0 not in this script, -1 a failure (logged).
int FindRPCMethod(MonoBehaviour& script, const char* name, ScriptingMethodMono& method);
bool InvokeRPC(Velka::GameObject& target, const char* name, RakNet::BitStream& arguments, int32_t sender, double timestamp,
               const NetworkViewID& view);
// Writes the arguments (a managed object array) of an RPC for the first
// script of the game object that declares it, checking them against every
// other script that declares it; false (logged) when they cannot be sent.
bool WriteRPCArguments(Velka::GameObject& target, const char* name, RakNet::BitStream& stream, MonoArray* arguments);
// "OnNetworkInstantiate" on the scripts of a network-instantiated clone and
// its children, depth first, with the sender and the time of the arrival.
void SendOnNetworkInstantiate(Velka::GameObject& clone, int32_t sender, double timestamp);
