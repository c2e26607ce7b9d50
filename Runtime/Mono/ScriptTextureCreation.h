#pragma once
// Textures that bindings make from code, shared by the texture and download
// bindings so both make them the same way.
// Threading: main thread.
#include "Runtime/Serialize/BaseClasses/Object.h"

template<class T>
T* ProduceTextureFromScript(int classID)
{
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
}
