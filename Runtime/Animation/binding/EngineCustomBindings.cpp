/*
 * Connects the animator to component properties that have to go through engine calls instead of a
 * plain memory write. Each binding class works in three stages: GenerateBinding turns an attribute
 * string into a number and a custom type, BindValue turns that number into what the accessors
 * need, and the float or PPtr accessors then use it on bound.targetObject. Where bound.target is
 * used it carries an integer, not an address. The binding objects have no fields of their own, so
 * one static instance of each serves all targets. RegisterEngineCustomBindings must have run
 * before the cache can resolve any of these custom types.
 */
#include "Runtime/Animation/binding/EngineCustomBindings.h"

#include <cstring>
#include <string>

#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Sprites/SpriteRenderer.h"

// A named namespace: the unity build joins this file with the others.
namespace enginebindings
{
constexpr char kBlendShapePrefix[] = "blendShape.";

// Undoes the cast made in BindValue: target is an index or a packed word stored in the pointer's
// bits, so it must not be dereferenced. Channel 3, for example, is stored as pointer value 3.
uintptr_t Data(const GenericBoundValue& bound) { return reinterpret_cast<uintptr_t>(bound.target); }

// Either sign switches the flag on, so -1 counts as on while 0.0005 counts as off. Both
// comparisons are strict and a NaN fails both, which gives off.
bool IsBoolOn(float value) { return value > 0.001f || value < -0.001f; }

// Skinned meshes name a channel by the hash of "blendShape.<channel>".
class BlendShapeBinding : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue& bound) override
    {
        return static_cast<SkinnedMeshRenderer*>(bound.targetObject)->GetBlendShapeWeight(unsigned(Data(bound)));
    }
    void SetFloatValue(const GenericBoundValue& bound, float value) override
    {
        static_cast<SkinnedMeshRenderer*>(bound.targetObject)->SetBlendShapeWeight(unsigned(Data(bound)), value);
    }
    void SetPPtrValue(const GenericBoundValue&, int) override {}
    int GetPPtrValue(const GenericBoundValue&) override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) override
    {
        // sizeof counts the terminator, so subtracting one compares just the 11 prefix characters,
        // and "blendShape.smile" passes whatever follows the dot.
        if (isObjectReference || strncmp(attribute, kBlendShapePrefix, sizeof(kBlendShapePrefix) - 1) != 0)
            return false;
        // The hash covers the whole attribute, prefix included. BindValue rebuilds exactly this
        // string for its comparison, so the two must change together.
        binding.attribute = ComputeCRC32(attribute);
        binding.customType = kBlendShapeBindingType;
        return true;
    }
    // Finds the channel by hashing the full attribute name of each channel in turn, because the
    // binding holds only a hash. The first match wins, and the cost is one string and one CRC per
    // channel tried.
    int BindValue(Object& target, const GenericBinding& binding, GenericBoundValue& bound) override
    {
        // Channels belong to the mesh, so a renderer without one cannot be bound. The index found
        // below follows the channel order of the mesh held at this moment.
        Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
        if (mesh == nullptr || binding.isPPtrCurve)
            return kBindFailed;
        const BlendShapeData& shapes = mesh->GetBlendShapeData();
        for (size_t i = 0; i < shapes.channels.size(); ++i)
        {
            const std::string attribute = kBlendShapePrefix + BlendShapeData::GetChannelName(shapes, int(i));
            if (ComputeCRC32(attribute.c_str()) == binding.attribute)
            {
                // Channel 0 makes this a null pointer, so a null target is a valid result here;
                // success is told by the return value alone.
                bound.target = reinterpret_cast<void*>(i);
                return kBindTypeFloat;
            }
        }
        return kBindFailed;
    }
};

// "m_Materials.Array.data[<slot>]": the slot is the custom data.
class MaterialReferenceBinding : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue&) override { return 0.0f; }
    void SetFloatValue(const GenericBoundValue&, float) override {}
    void SetPPtrValue(const GenericBoundValue& bound, int instanceID) override
    {
        WriteMaterialReference(static_cast<Renderer&>(*bound.targetObject), int(Data(bound)), PPtr<Velka::Material>(instanceID));
    }
    int GetPPtrValue(const GenericBoundValue& bound) override
    {
        return ReadMaterialReference(static_cast<Renderer&>(*bound.targetObject), int(Data(bound))).GetInstanceID();
    }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) override
    {
        int slot = 0;
        // Only object-reference curves qualify, the reverse of the float bindings. The parsed slot
        // is written straight into the attribute, so no name has to be looked up when binding.
        if (!isObjectReference || !ParseMaterialReferenceAttribute(attribute, slot))
            return false;
        binding.attribute = UInt32(slot);
        binding.customType = kMaterialReferenceBindingType;
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, GenericBoundValue& bound) override
    {
        if (!binding.isPPtrCurve)
            return kBindFailed;
        // The slot is passed on without a look at the renderer's material count; the target object
        // is not even a named parameter here.
        bound.target = reinterpret_cast<void*>(uintptr_t(binding.attribute));
        // The custom type itself is the value type reported for this curve, which keeps it apart
        // from float and bool curves.
        return kMaterialReferenceBindingType;
    }
};

// "material.<name>[.<component>]": the generated word keeps the name's hash
// bits until binding puts the property's index in their place.
class MaterialPropertyBinding : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue& bound) override
    {
        return ReadMaterialProperty(static_cast<Renderer&>(*bound.targetObject), uint32_t(Data(bound)));
    }
    void SetFloatValue(const GenericBoundValue& bound, float value) override
    {
        WriteMaterialProperty(static_cast<Renderer&>(*bound.targetObject), uint32_t(Data(bound)), value);
    }
    void SetPPtrValue(const GenericBoundValue&, int) override {}
    int GetPPtrValue(const GenericBoundValue&) override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) override
    {
        uint32_t generated = 0;
        VelkaStr name;
        if (isObjectReference || !ParseMaterialPropertyAttribute(attribute, generated, &name))
            return false;
        // The returned index is not kept, because the binding stores the hash form of the name.
        // BindValue asks for the index again through FindPropertyByNameHash.
        Corvex::PropertyNameToIndex(name.c_str());
        binding.attribute = generated;
        binding.customType = kMaterialPropertyBindingType;
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, GenericBoundValue& bound) override
    {
        if (binding.isPPtrCurve)
            return kBindFailed;
        // The low 28 bits are the name's hash and the top 4 bits are carried along untouched. A
        // hash that no known property has gives a negative index, and the curve stays unbound.
        const int index = Corvex::FindPropertyByNameHash(int(binding.attribute & 0x0FFFFFFFu));
        if (index < 0)
            return kBindFailed;
        // Swaps the hash for the index and keeps the top 4 bits: attribute 0x51234567 with index
        // 42 becomes 0x5000002A. ReadMaterialProperty and WriteMaterialProperty receive this
        // packed word, so its layout must match what they expect.
        bound.target = reinterpret_cast<void*>(uintptr_t((binding.attribute & 0xF0000000u) | (uint32_t(index) & 0x0FFFFFFFu)));
        return kFloatValueType;
    }
};

// A script component's enabled flag.
class BehaviourEnabledBinding : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue& bound) override
    {
        return static_cast<Behaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
    }
    void SetFloatValue(const GenericBoundValue& bound, float value) override
    {
        // The curve is a float, so the value is reduced to on or off before it reaches the
        // component.
        static_cast<Behaviour*>(bound.targetObject)->SetEnabled(IsBoolOn(value));
    }
    void SetPPtrValue(const GenericBoundValue&, int) override {}
    int GetPPtrValue(const GenericBoundValue&) override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) override
    {
        if (isObjectReference || strcmp(attribute, "m_Enabled") != 0)
            return false;
        binding.attribute = ComputeCRC32(attribute);
        binding.customType = kBehaviourEnabledBindingType;
        return true;
    }
    int BindValue(Object& target, const GenericBinding& binding, GenericBoundValue&) override
    {
        // The class is checked here because the accessors cast targetObject to Behaviour without a
        // test. Nothing is stored in bound, as they need only the object that the cache has
        // already set.
        if (binding.isPPtrCurve || binding.attribute != ComputeCRC32("m_Enabled") || !target.IsDerivedFrom(CLASS_ID(Behaviour)))
            return kBindFailed;
        return kBindTypeBool;
    }
};

// "m_Sprite" on object-reference curves: the sprite renderer's sprite (class 213).
class SpriteRendererBinding : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue&) override { return 0.0f; }
    void SetFloatValue(const GenericBoundValue&, float) override {}
    void SetPPtrValue(const GenericBoundValue& bound, int instanceID) override
    {
        static_cast<SpriteRenderer&>(*bound.targetObject).SetSprite(PPtr<Sprite>(instanceID));
    }
    int GetPPtrValue(const GenericBoundValue& bound) override
    {
        return static_cast<SpriteRenderer&>(*bound.targetObject).GetSpriteReference().GetInstanceID();
    }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) override
    {
        if (!isObjectReference || std::strcmp(attribute, "m_Sprite") != 0)
            return false;
        // There is a single property behind this custom type, so the attribute carries nothing and
        // BindValue does not read it.
        binding.attribute = 0;
        binding.customType = kSpriteRendererBindingType;
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, GenericBoundValue&) override
    {
        // As with material slots, success is reported as the custom type; a float curve with this
        // type is refused.
        return binding.isPPtrCurve ? kSpriteRendererBindingType : kBindFailed;
    }
};

// The cache keeps bare pointers to these objects and does not delete them, so they have static
// lifetime and outlast any use during the run.
BlendShapeBinding s_BlendShapes;
SpriteRendererBinding s_SpriteRenderers;
MaterialReferenceBinding s_MaterialReferences;
MaterialPropertyBinding s_MaterialProperties;
BehaviourEnabledBinding s_BehaviourEnabled;
} // namespace enginebindings

// RegisterCustomBinding files a binding under its custom type alone and ignores the class
// argument. Two bindings can therefore share the Renderer class, but two with the same type number
// would replace each other.
void RegisterEngineCustomBindings(GenericBindingCache& cache)
{
    using namespace enginebindings;
    cache.RegisterCustomBinding(CLASS_ID(SkinnedMeshRenderer), kBlendShapeBindingType, &s_BlendShapes);
    cache.RegisterCustomBinding(CLASS_ID(Renderer), kMaterialReferenceBindingType, &s_MaterialReferences);
    cache.RegisterCustomBinding(CLASS_ID(Renderer), kMaterialPropertyBindingType, &s_MaterialProperties);
    cache.RegisterCustomBinding(CLASS_ID(SpriteRenderer), kSpriteRendererBindingType, &s_SpriteRenderers);
    cache.RegisterCustomBinding(CLASS_ID(MonoBehaviour), kBehaviourEnabledBindingType, &s_BehaviourEnabled);
}
