/*
 * Expands the interface list twice: first into one static pointer per class, then into the
 * accessors that read and replace it, which need those pointers declared.
 */
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// Constant-initialised: readable from the first static constructor on.
#define VELKA_MODULE_INTERFACE(Class, Getter, Setter) Class* s_##Class = nullptr;
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE
}

#define VELKA_MODULE_INTERFACE(Class, Get, Set) \
    Class* Get() { return s_##Class; }          \
    void Set(Class* p) { s_##Class = p; }
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE
