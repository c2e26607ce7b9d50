#pragma once
// Field names that older controller data was stored under: the layer count
// and array of the controller constant ("m_HumanLayerCount",
// "m_HumanLayerArray") and the path of a state ("m_ID"). Registered once
// from the animator's class initialisation (main thread), controller names
// before the avatar's, the state's after; the table overloads serve tests.
class AllowNameConversions;

void RegisterControllerConstantRenames(AllowNameConversions& table);
void RegisterControllerConstantRenames();
void RegisterStateConstantRename(AllowNameConversions& table);
void RegisterStateConstantRename();
