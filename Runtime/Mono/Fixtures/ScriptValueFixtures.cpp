/*
 * Turns a plain list of named values into the stored bytes and type tree of a script behaviour.
 * MakeScriptValueFile first builds the small scene that references can point at, then adds the
 * scripts, the Target behaviour and last the behaviour under test. That behaviour is a
 * ValueBehaviourStandIn, which writes the common head and then the listed fields in list order,
 * choosing the stored form by the field's type. Numbers arrive as doubles and are cut into
 * elements by StoredValueComponents, which therefore has to agree with MakeElement about the size
 * of an element.
 */
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"

#include <cstring>

#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Serialization/ScriptFieldValueTypes.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

namespace
{
namespace sv = scriptvalues;

// A stored reference whose type name is given per field.
struct StoredValueReference
{
    int instanceID = 0;
    // GetTypeString is static and cannot see an instance, so the name of the field being written
    // is passed through this variable. It is thread-local so that descriptions built on different
    // threads do not change each other's type names.
    static thread_local const char* s_TypeName;
    static const char* GetTypeString() { return s_TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};
thread_local const char* StoredValueReference::s_TypeName = "PPtr<$>";

// Builds one element from the numbers at n, which must hold as many as StoredValueComponents gives
// for the type. Color32 numbers have to lie in 0 to 255. A LayerMask goes through SInt64 first,
// because converting a negative double straight to an unsigned type is undefined: -1 becomes
// 0xFFFFFFFF.
template<class E>
E MakeElement(const double* n)
{
    E e{};
    if constexpr (std::is_same_v<E, sv::Color32>)
    {
        e.r = uint8_t(n[0]);
        e.g = uint8_t(n[1]);
        e.b = uint8_t(n[2]);
        e.a = uint8_t(n[3]);
    }
    else if constexpr (std::is_same_v<E, sv::LayerMask>)
        e.bits = UInt32(SInt64(n[0]));
    else
    {
        // The remaining types are treated as plain runs of floats, so the count follows from the
        // size: a Bounds of 24 bytes takes 6 numbers. A type with padding or a member that is not
        // a float would need a branch of its own.
        float floats[sizeof(E) / sizeof(float)];
        for (size_t i = 0; i < sizeof(E) / sizeof(float); ++i)
            floats[i] = float(n[i]);
        std::memcpy(&e, floats, sizeof(E));
    }
    return e;
}

// 114 with the behaviour's own fields, then the script's fields in the
// engine's stored forms.
class ValueBehaviourStandIn : public FixtureClass<ValueBehaviourStandIn>
{
public:
    ValueBehaviourStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<ValueBehaviourStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptBehaviourHead(transfer, className);
        for (const StoredValueField& field : *fields)
            TransferField(transfer, field);
    }

    const char* className = "";
    // Must point at a live list before Transfer runs, which dereferences it without a test.
    const std::vector<StoredValueField>* fields = nullptr;

private:
    template<class E, class TransferFunction>
    static void TransferValue(TransferFunction& transfer, const StoredValueField& field)
    {
        const size_t n = size_t(StoredValueComponents(field.type));
        std::vector<E> values;
        // Whole elements only: 7 numbers for a Vector3 array give elements at 0 and 3, and the
        // seventh number is dropped because 6 + 3 exceeds 7.
        for (size_t i = 0; i + n <= field.numbers.size(); i += n)
            values.push_back(MakeElement<E>(field.numbers.data() + i));
        if (field.array)
            transfer.Transfer(values, field.name.c_str(), kBehaviourFieldFlags);
        else
        {
            // A single field without enough numbers stores a zeroed element, so the field is still
            // present in the data and the type tree.
            E value = values.empty() ? E{} : values[0];
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
        }
    }

    template<class TransferFunction>
    static void TransferReference(TransferFunction& transfer, const StoredValueField& field)
    {
        // The class "Target" gives "PPtr<$Target>". The static variable points into this local
        // string, so the string must outlive both transfers, and the default name is put back
        // before the string goes away.
        const VelkaStr typeName = "PPtr<$" + field.referenceClass + ">";
        StoredValueReference::s_TypeName = typeName.c_str();
        std::vector<StoredValueReference> values;
        for (SInt64 localID : field.references)
            values.push_back({localID != 0 ? FixtureReference(0, localID) : 0});
        // Local ID 0 is kept as a null reference; other IDs are taken as objects of the same file,
        // index 0.
        if (field.array)
            transfer.Transfer(values, field.name.c_str(), kBehaviourFieldFlags);
        else
        {
            StoredValueReference value = values.empty() ? StoredValueReference{} : values[0];
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
        }
        StoredValueReference::s_TypeName = "PPtr<$>";
    }

    template<class TransferFunction>
    static void TransferField(TransferFunction& transfer, const StoredValueField& field)
    {
        // Int and String fields ignore the array flag and store a single value: Int takes the
        // first number, or 0 when there is none, and String takes the text.
        switch (field.type)
        {
        case StoredValueType::Vector2: TransferValue<sv::Vector2>(transfer, field); break;
        case StoredValueType::Vector3: TransferValue<sv::Vector3>(transfer, field); break;
        case StoredValueType::Vector4: TransferValue<sv::Vector4>(transfer, field); break;
        case StoredValueType::Quaternion: TransferValue<sv::Quaternion>(transfer, field); break;
        case StoredValueType::Rect: TransferValue<sv::Rect>(transfer, field); break;
        case StoredValueType::Matrix4x4: TransferValue<sv::Matrix4x4>(transfer, field); break;
        case StoredValueType::Bounds: TransferValue<sv::Bounds>(transfer, field); break;
        case StoredValueType::Color: TransferValue<sv::Color>(transfer, field); break;
        case StoredValueType::Color32: TransferValue<sv::Color32>(transfer, field); break;
        case StoredValueType::LayerMask: TransferValue<sv::LayerMask>(transfer, field); break;
        case StoredValueType::Reference: TransferReference(transfer, field); break;
        case StoredValueType::Int:
        {
            SInt32 value = field.numbers.empty() ? 0 : SInt32(field.numbers[0]);
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
            break;
        }
        case StoredValueType::String:
        {
            VelkaStr value = field.text;
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
            break;
        }
        }
    }
};
} // namespace

// A new value type needs its count here, its element in MakeElement and its case in TransferField,
// all in agreement.
int StoredValueComponents(StoredValueType type)
{
    switch (type)
    {
    case StoredValueType::Vector2: return 2;
    case StoredValueType::Vector3: return 3;
    case StoredValueType::Vector4:
    case StoredValueType::Quaternion:
    case StoredValueType::Rect:
    case StoredValueType::Color:
    case StoredValueType::Color32: return 4;
    case StoredValueType::Matrix4x4: return 16;
    case StoredValueType::Bounds: return 6;
    case StoredValueType::LayerMask:
    case StoredValueType::Reference:
    case StoredValueType::Int:
    case StoredValueType::String: return 1;
    }
    // Reached only by a value outside the enum. It must not be 0, since TransferValue steps by
    // this count and would never finish its loop.
    return 1;
}

ScriptFieldFile MakeScriptValueFile(bool bigEndian, bool typeTrees, const char* className, const std::vector<StoredValueField>& fields)
{
    SceneFileFixture scene(bigEndian, typeTrees);
    StoredGameObject holder;
    holder.localID = kValueSceneGameObject;
    holder.name = "holder";
    // The holder lists the transform and the Target behaviour as its components; the behaviour
    // under test is not in the list.
    holder.components = {{4, kValueSceneTransform}, {114, kValueSceneTarget}};
    scene.Add(holder);
    StoredTransform transform;
    transform.localID = kValueSceneTransform;
    transform.gameObject = kValueSceneGameObject;
    scene.Add(transform);

    ScriptFieldFile file;
    // The scene is complete at this point; the scripts and behaviours that follow are added to
    // file.description.
    file.description = scene.Description();
    AddMonoScriptToDescription(file.description, kScriptFieldScriptLocalID, GameAssemblyScript("Fields", className));
    AddMonoScriptToDescription(file.description, kValueSceneTargetScript, GameAssemblyScript("Fields", "Target"));
    StoredMonoBehaviour target;
    target.localID = kValueSceneTarget;
    target.gameObject = kValueSceneGameObject;
    target.script = kValueSceneTargetScript;
    target.name = "target";
    AddMonoBehaviourToDescription(file.description, target);
    // The Target behaviour holds the file's 114 type already: this one gets
    // a script type of its own.
    AddScriptFieldBehaviour<ValueBehaviourStandIn>(file, className, fields, true);
    return file;
}
