#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// Constant-initialised: readable from the first static constructor on.
#define VELKA_MODULE_INTERFACE(Class, Getter, Setter) Class* s_##Class = nullptr;
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE
}

#define VELKA_MODULE_INTERFACE(Class, Getter, Setter) \
    Class* Getter() { return s_##Class; }             \
    void Setter(Class* instance) { s_##Class = instance; }
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE
