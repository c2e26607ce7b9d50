#pragma once
// Binding of the animator's hashed curves to values below an Animator: a
// GenericBinding (path and attribute as CRC-32 hashes) becomes a bound value
// of a component field, a game object's active flag or a custom binding's
// data, read and written without further lookups. Per class, the animatable
// fields are found once through the generated type tree and kept sorted by
// hash. Main thread only; failures are silent (kind 0, type code -1).
#include <cstdint>
#include <vector>

#include "Runtime/Animation/clip/ClipMuscle.h"

class MonoScript;
class Object;
class Transform;
namespace Velka
{
class Component;
class GameObject;
}
class TypeTreeIterator;

enum GenericBoundKind : int32_t
{
    kBoundUnbound = 0,
    kBoundFloat = 5,
    kBoundBool = 6,
    kBoundGameObjectActive = 7,
    kBoundObjectReference = 9,
};

inline constexpr int kBindTypeBool = 100001;
inline constexpr int kBindTypeFloat = 100002;
inline constexpr int kBindFailed = -1;

inline constexpr int kCustomBindingCount = 25;
inline constexpr int kBindingClassTableCount = 321;

// Meta flags of fields: an integer that animates as a bool, a field never animated.
inline constexpr uint32_t kAnimateIntegerAsBool = 0x100;
inline constexpr uint32_t kNotAnimatable = 0x800000;

struct GenericBoundValue;

// A component type whose animated values are more than a field address.
class CustomPropertyBinding
{
public:
    virtual ~CustomPropertyBinding() = default;
    virtual float GetFloatValue(const GenericBoundValue& bound) = 0;
    virtual void SetFloatValue(const GenericBoundValue& bound, float value) = 0;
    virtual void SetPPtrValue(const GenericBoundValue& bound, int instanceID) = 0;
    virtual int GetPPtrValue(const GenericBoundValue& bound) = 0;
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& outBinding) = 0;
    virtual int BindValue(Object& target, const GenericBinding& binding, GenericBoundValue& bound) = 0;
    virtual const char* GetCurveTypeName() { return ""; }
    virtual const char* GetCurveAttributeName() { return ""; }
};

struct GenericBoundValue
{
    // Field address for kinds 5, 6, 9; the custom binding's own data otherwise.
    void* target = nullptr;
    int32_t kind = kBoundUnbound;
    CustomPropertyBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

struct PropertyBindingEntry
{
    uint32_t pathHash;
    int32_t offset;
    int32_t kind;
    int32_t referencedClassID;
};

struct PropertyBindingTable
{
    const void* scriptClass;
    int classID;
    uint32_t entryCount;
    PropertyBindingEntry* entries;
};

// 5 float, 6 bool (also a UInt8 flagged kAnimateIntegerAsBool), else 0.
int ClassifyAnimatableField(const TypeTreeIterator& node);

// One allocation: header then entries sorted ascending by hash (equal hashes
// keep the type tree's order). managedInstance is null for native objects;
// script fields (offset bit 31) bind only when it is given, scriptClass (a
// MonoClass) then giving the object references of the script. Free with
// FreePropertyBindingTable.
PropertyBindingTable* BuildPropertyBindingTable(int classID, void* managedInstance, const void* scriptClass, Object& object);
void FreePropertyBindingTable(PropertyBindingTable* table);
// First entry of the hash in sorted order, or null.
const PropertyBindingEntry* FindPropertyBindingEntry(const PropertyBindingTable& table, uint32_t pathHash);

class GenericBindingCache
{
public:
    GenericBindingCache();
    ~GenericBindingCache();
    GenericBindingCache(const GenericBindingCache&) = delete;
    GenericBindingCache& operator=(const GenericBindingCache&) = delete;

    // customType 0-24; others are ignored.
    void RegisterCustomBinding(int classID, int customType, CustomPropertyBinding* binding);
    CustomPropertyBinding* GetCustomBinding(int customType) const;

    // transform is the one the binding's path resolved to.
    int BindValue(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound);
    int BindObjectReference(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound);

    // The native class table, built on first bind; null before.
    const PropertyBindingTable* GetClassTable(int classID) const;
    // Frees the script tables: script classes change when assemblies reload
    // (the process's cache does so from the reload callback).
    void ClearScriptTables();
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }

private:
    int BindComponentProperty(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound);
    int BindCustomProperty(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound);
    int BindScriptProperty(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound);
    // The binding's script when it names a MonoScript, else null.
    static MonoScript* ResolveBindingScript(const GenericBinding& binding);

    CustomPropertyBinding* m_CustomBindings[kCustomBindingCount] = {};
    PropertyBindingTable* m_ClassTables[kBindingClassTableCount] = {};
    std::vector<PropertyBindingTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// For a script class (114) the first script component whose script is the
// given one (or has its class); otherwise the first component derived from
// classID. Null when there is none.
Velka::Component* FindBindingComponent(Velka::GameObject& gameObject, int classID, MonoScript* script);

// The process's cache: created at start-up, destroyed at shutdown; it empties
// its script tables whenever the scripting domain reloads.
void CreateGenericBindingCache();
void DestroyGenericBindingCache();
GenericBindingCache* GetGenericBindingCache();

// The sorted lookup a bind ends with; also used for script tables.
int LookupPropertyBinding(const PropertyBindingTable& table, GenericBoundValue& bound, const GenericBinding& binding, Object& targetObject,
                          void* offsetBase);

// True when the stored value changed.
bool SetBoundFloat(const GenericBoundValue& bound, float value);
float GetBoundFloat(const GenericBoundValue& bound);
int GetBoundObjectReference(const GenericBoundValue& bound);
bool SetBoundObjectReference(const GenericBoundValue& bound, int instanceID);
// AwakeFromLoad with the animation mode.
void NotifyBoundTargetWritten(Object& object);
