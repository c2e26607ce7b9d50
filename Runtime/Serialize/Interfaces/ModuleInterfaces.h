#pragma once
// Accessors of the optional modules' interfaces. A module stores its
// interface object with the setter in its setup callback and clears it (after
// deleting the object) in its cleanup; every caller treats a null getter
// result as the module being absent. Each interface class is declared by the
// module that implements it.
// Threading: set on the main thread at start-up and shutdown, read without a
// lock from any thread in between. IApplication and IClusterRenderer are never
// installed in the player.
#define VELKA_MODULE_INTERFACE(Class, Getter, Setter) \
    class Class;                                      \
    Class* Getter();                                  \
    void Setter(Class* instance);
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE

class IClusterRenderer
{
public:
    IClusterRenderer() {}
    virtual ~IClusterRenderer() {}
};
