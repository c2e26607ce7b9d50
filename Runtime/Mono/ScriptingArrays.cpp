/*
 * Builds managed arrays from engine data for the bindings. Strings get a new array sized to the
 * vector. Objects and instance IDs go into an array the caller supplies: both entry points pass a
 * small lambda to Fill, which alone handles bounds, clearing and the return value.
 */
#include "Runtime/Mono/ScriptingArrays.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

MonoArray* StringVectorToScriptingArray(const std::vector<VelkaStr>& strings)
{
    MonoArray* array = scripting_array_new(monoapi::mono_get_string_class(), sizeof(MonoString*), int(strings.size()));
    // With no array there is nothing to fill, so no managed string is created.
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < strings.size(); ++i)
        scripting_array_set_object(array, int(i),
                                   reinterpret_cast<MonoObject*>(scripting_string_new_len(strings[i].c_str(), int(strings[i].size()))));
    return array;
}

namespace
{
// With length 5, start 1 and count 2, elements 1 and 2 are written, 3 and 4 become null and 0 is
// untouched.
template<class WrapperOf>
int Fill(MonoArray* array, int count, int start, WrapperOf wrapperOf)
{
    const int length = mono_array_length_safe_wrapper(array);
    if (array == nullptr || start < 0)
        return array == nullptr ? 0 : count;
    // Past the end nothing is written: the element address is not checked below.
    for (int i = 0; i < count && start + i < length; ++i)
        scripting_array_set_object(array, start + i, wrapperOf(i));
    for (int i = start + count; i < length; ++i)
        scripting_array_set_object(array, i, nullptr);
    // The count is not clipped: length 5, start 1 and count 6 write four elements and still return
    // 6.
    return count;
}
} // namespace

int FillScriptingArrayWithObjects(MonoArray* array, Object* const* objects, int count, int start)
{
    return Fill(array, count, start, [objects](int i) { return Scripting::ScriptingWrapperFor(objects[i]); });
}

int FillScriptingArrayWithInstanceIDs(MonoArray* array, const int* instanceIDs, int count, int start)
{
    return Fill(array, count, start, [instanceIDs](int i) { return Scripting::ScriptingWrapperForInstanceID(instanceIDs[i]); });
}
