#pragma once
// Managed arrays the bindings return: strings from engine strings, and
// engine objects written as their wrappers from a start index, every later
// element set to null. The fill helpers return the number of objects given;
// the caller sizes the array to at least start + count, and an element past
// the array's end is never written.
// Threading: any thread attached to the runtime; PPtrArrayToScriptingArray
// may read an object from its file, so the main thread for that one.
// Errors: a null array gives 0 and writes nothing; a start below 0 writes
// nothing.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoTypes.h"

class Object;

// Element i made from string i's bytes and length.
MonoArray* StringVectorToScriptingArray(const std::vector<VelkaStr>& strings);

int FillScriptingArrayWithObjects(MonoArray* array, Object* const* objects, int count, int start);
int FillScriptingArrayWithInstanceIDs(MonoArray* array, const int* instanceIDs, int count, int start);

template<class T>
int ObjectStdVectorToScriptingArray(MonoArray* array, const std::vector<T*>& objects, int start)
{
    std::vector<Object*> base(objects.begin(), objects.end());
    return FillScriptingArrayWithObjects(array, base.data(), int(base.size()), start);
}
template<class T>
int ObjectVectorToScriptingArray(MonoArray* array, const dynamic_array<T*>& objects, int start)
{
    std::vector<Object*> base(objects.begin(), objects.end());
    return FillScriptingArrayWithObjects(array, base.data(), int(base.size()), start);
}
// References by instance ID; a reference to nothing gives null.
template<class Reference>
int PPtrArrayToScriptingArray(MonoArray* array, const dynamic_array<Reference>& references, int start)
{
    std::vector<int> ids;
    ids.reserve(references.size());
    for (const Reference& reference : references)
        ids.push_back(reference.GetInstanceID());
    return FillScriptingArrayWithInstanceIDs(array, ids.data(), int(ids.size()), start);
}
