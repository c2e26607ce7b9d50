/*
 * Walks the memory of a script instance to find the managed objects its serialized fields hold,
 * handing them to the transfer as it goes. TransferScriptingFields starts Fields on the instance;
 * Fields sends each accepted field by its kind to Object, ArrayElements or ListElements, which
 * come back to Fields for nested data. Depth grows by one on entering nested data, but not for a
 * base class, an array or a list. No record of visited objects is kept: one held by two fields is
 * reported twice, and the walk itself has no stop for cycles beyond the depth it gives
 * IsFieldSerialized.
 */
#include "Runtime/Mono/Serialization/ReportScriptingObjectsTransfer.h"

#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

namespace
{
constexpr uint32_t kReportSerializableTypeFlag = 0x2000;

// Where a walked value lives: inside a managed object (field offsets count
// its header) or in raw value-type data (they do not).
struct ReportHolder
{
    char* address;
    bool isObject;
};

class ScriptingObjectReporter
{
public:
    ScriptingObjectReporter(ReportScriptingObjectsTransfer& transfer, const CommonScriptingClasses& common)
        : m_Transfer(transfer), m_Common(common)
    {
        // The depth message belongs to the serializer's own build of the class.
        m_FieldRules.depthLimitReported = 1;
    }

    void Fields(const ReportHolder& holder, MonoClass* klass, int depth)
    {
        // With Enemy : Actor : MonoBehaviour, Actor's fields come first, then Enemy's; the engine
        // base's own fields are left out.
        MonoClass* parent = scripting_class_get_parent(klass);
        if (parent != nullptr && parent != m_Common.MonoBehaviour && parent != m_Common.ScriptableObject && parent != m_Common.SystemObject)
            Fields(holder, parent, depth);
        std::vector<MonoClassField*> fields;
        scripting_class_get_fields(klass, fields);
        for (MonoClassField* field : fields)
        {
            if (!IsFieldSerialized(klass, field, depth, m_Common, m_FieldRules))
                continue;
            // With a 16-byte header, a field at offset 24 lies 24 bytes into an object but 8 bytes
            // into raw value data.
            char* slot = holder.address + scripting_field_get_offset(field) - (holder.isObject ? 0 : kMonoObjectHeaderSize);
            MonoClass* fieldClass = scripting_field_get_class(field);
            const int typeCode = scripting_type_get_type(scripting_field_get_type(field));
            // For a T[] field, scripting_type_get_class gives T, the element class that
            // ArrayElements expects. A field that fits no branch, such as an int or a string,
            // holds nothing to report.
            if (typeCode == kFieldTypeSZArray)
                ArrayElements(*reinterpret_cast<MonoArray**>(slot), -1, scripting_type_get_class(scripting_field_get_type(field)), depth);
            else if (fieldClass != nullptr && scripting_class_is_generic_list(fieldClass))
                ListElements(*reinterpret_cast<MonoObject**>(slot), fieldClass, depth);
            else if (typeCode == kFieldTypeClass)
                Object(*reinterpret_cast<MonoObject**>(slot), fieldClass, depth);
            else if (typeCode == kFieldTypeValueType && IsNestedClass(fieldClass))
                Fields(ReportHolder{slot, false}, fieldClass, depth + 1);
        }
    }

private:
    // A class the serializer nests: [Serializable], concrete, not generic,
    // from one of the game's assemblies.
    static bool IsNestedClass(MonoClass* klass)
    {
        if (klass == nullptr || (scripting_class_get_flags(klass) & kReportSerializableTypeFlag) == 0)
            return false;
        if (scripting_class_is_abstract(klass) || scripting_class_is_interface(klass) || scripting_class_is_generic(klass))
            return false;
        MonoImage* image = scripting_class_get_image(klass);
        const MonoManager* manager = GetMonoManagerPtr();
        // Corlib types such as System.DateTime can carry the serializable flag too, so the image
        // decides. Without a manager no class counts as nested.
        return image != nullptr && image != scripting_get_corlib() && manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
    }

    bool IsWrapperClass(MonoClass* klass) const
    {
        // The null test comes first so that a null klass cannot match a common class that is
        // itself null.
        return klass != nullptr && (klass == m_Common.AnimationCurve || klass == m_Common.Gradient || klass == m_Common.GUIStyle ||
                                    klass == m_Common.RectOffset);
    }

    // The declared class decides, as it does when the field is stored.
    void Object(MonoObject* object, MonoClass* declared, int depth)
    {
        if (object == nullptr || declared == nullptr)
            return;
        // Tested before IsNestedClass: a game's component class may also be marked [Serializable],
        // and its fields would then be walked as nested data instead of stopping at the reference.
        if (m_Common.Object != nullptr && scripting_class_is_subclass_of(declared, m_Common.Object))
            m_Transfer.ReportScriptingObject(object);
        else if (IsWrapperClass(declared))
            m_Transfer.ReportScriptingObject(object);
        else if (IsNestedClass(declared))
        {
            m_Transfer.ReportScriptingObject(object);
            // Walks by the declared class: a Derived instance in a Base field has only Base's
            // fields visited.
            Fields(ReportHolder{reinterpret_cast<char*>(object), true}, declared, depth + 1);
        }
    }

    // count -1: the array's own length.
    void ArrayElements(MonoArray* array, int count, MonoClass* element, int depth)
    {
        if (array == nullptr || element == nullptr)
            return;
        const int length = scripting_array_length(array);
        // For an array of 8, count 5 visits 5 elements, while -1 or 12 visits 8.
        const int n = count < 0 || count > length ? length : count;
        if (scripting_class_is_valuetype(element))
        {
            if (!IsNestedClass(element))
                return;
            // Value elements lie inline, size bytes apart and without headers. They are not
            // reported themselves, only the objects their fields hold.
            const int size = scripting_class_array_element_size(element);
            for (int i = 0; i < n; ++i)
                Fields(ReportHolder{scripting_array_element_ptr(array, i, size), false}, element, depth + 1);
            return;
        }
        for (int i = 0; i < n; ++i)
            Object(scripting_array_get_object(array, i), element, depth);
    }

    // Reads the list's fields directly, without running managed code. The backing array is often
    // longer than the list, say 8 slots for 5 items, so the list's own count goes along.
    void ListElements(MonoObject* list, MonoClass* listClass, int depth)
    {
        MonoClassField* items = scripting_class_get_field_from_name(listClass, "_items");
        MonoClassField* size = scripting_list_size_field(listClass);
        if (list == nullptr || items == nullptr || size == nullptr)
            return;
        char* base = reinterpret_cast<char*>(list);
        MonoArray* array = *reinterpret_cast<MonoArray**>(base + scripting_field_get_offset(items));
        const int count = *reinterpret_cast<int*>(base + scripting_field_get_offset(size));
        // A negative count must become 0 here, since ArrayElements would take it as the whole
        // array.
        ArrayElements(array, count < 0 ? 0 : count, scripting_type_get_class(scripting_field_get_type(items)), depth);
    }

    ReportScriptingObjectsTransfer& m_Transfer;
    const CommonScriptingClasses& m_Common;
    // Passed to IsFieldSerialized for every field of the walk, so the flag set in the constructor
    // holds throughout.
    SerializationCommandList m_FieldRules;
};
} // namespace

void TransferScriptingFields(ReportScriptingObjectsTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache*)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (instance == nullptr || klass == nullptr || common == nullptr)
        return;
    // The walk calls into the runtime, which needs the calling thread attached; the thread is left
    // attached afterwards.
    if (!Thread::CurrentThreadIsMainThread())
        ScriptingThreadAttach();
    ScriptingObjectReporter reporter(transfer, *common);
    reporter.Fields(ReportHolder{reinterpret_cast<char*>(instance), true}, klass, 0);
}
