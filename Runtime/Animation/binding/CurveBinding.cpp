/*
 * Turns keys made of a path, class, attribute and script into targets that float curves can write
 * without another lookup. CurveKeySet gives each distinct key a dense index, and BindCurveKeys
 * resolves the keys below a root and puts each target in the CurveTargetArray slot of the same
 * index. SetCurveTargetFloat then writes by the target's kind, after which
 * NotifyCurveTargetsWritten must run for the fields that were written straight into memory.
 * Targets hold raw object pointers, so the array listens for destruction and clears the slots
 * concerned. An optional shared cache of type trees speeds up the lookup of plain serialized
 * fields.
 */
#include "Runtime/Animation/binding/CurveBinding.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"

// A named namespace: the unity build joins this file with the others.
namespace curvebinding
{
// Set in a type tree offset when the field lies in the script instance instead of the native
// object; the low 31 bits are then the offset.
constexpr uint32_t kScriptOffsetBit = 0x80000000u;
// The name index gets 24 bits of targetKind, between the 4 kind bits and the component; a larger
// index would spill into the component.
constexpr int kMaterialNameIndexLimit = 1 << 24;
// Must be a power of two, because Probe wraps with size - 1 as a bit mask. Doubling keeps it one.
constexpr size_t kMinBuckets = 32;
constexpr size_t kPreparedKeys = 1024;

// Keyed by class ID. Null means caching is off, and trees are then built for each lookup.
std::map<int, std::unique_ptr<TypeTree>>* s_TypeTrees = nullptr;

// Values from -0.001 to 0.001 count as false, as does NaN, which fails both comparisons; 0.5 and
// -1 are true.
bool IsBoolThreshold(float value) { return value > 0.001f || value < -0.001f; }

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// "[n]." selects material n; then "name" (a float), or "name.<suffix>"
// whose first letter picks a component or a texture transform value.
bool ResolveMaterialAttribute(const char* attribute, void*& targetPtr, uint32_t& targetKind)
{
    // Without a bracket the attribute means material 0.
    long index = 0;
    const char* rest = attribute;
    if (*rest == '[')
    {
        const char* dot = strchr(rest, '.');
        if (dot == nullptr)
            return false;
        // Digits up to ']' (or the dot); an index no int holds binds nothing.
        const char* c = rest + 1;
        for (; c < dot && *c >= '0' && *c <= '9'; ++c)
        {
            index = index * 10 + (*c - '0');
            if (index > INT_MAX)
                return false;
        }
        // For "[2]._Color.g" the index is 2 and rest becomes "_Color.g", so the next search finds
        // the dot before the component and not the one after the bracket.
        rest = dot + 1;
    }
    const char* dot = strchr(rest, '.');
    const size_t nameLength = dot != nullptr ? size_t(dot - rest) : strlen(rest);
    if (nameLength == 0)
        return false;
    uint32_t kind = kTargetMaterialFloat;
    uint32_t component = 0;
    if (dot != nullptr)
    {
        const char* suffix = dot + 1;
        // For a texture transform the first suffix letter only tells scale from offset; the last
        // letter of the attribute picks the axis. "_MainTex.scale.x" gives 0 and
        // "_MainTex.offset.y" gives 3.
        const char last = attribute[strlen(attribute) - 1];
        kind = kTargetMaterialVectorComponent;
        switch (suffix[0])
        {
        case 'x': component = 0; break;
        case 'r':
            // A longer suffix starting with r binds nothing, whereas the other component letters
            // ignore what follows them.
            if (suffix[1] != '\0')
                return false;
            component = 0;
            break;
        case 'y':
        case 'g': component = 1; break;
        case 'z':
        case 'b': component = 2; break;
        case 'w':
        case 'a': component = 3; break;
        case 's':
            kind = kTargetMaterialTextureTransform;
            component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            kind = kTargetMaterialTextureTransform;
            component = last == 'x' ? 2 : 3;
            break;
        default: return false;
        }
    }
    const std::string name(rest, nameLength);
    const int nameIndex = Corvex::PropertyNameToIndex(name.c_str());
    if (nameIndex < 0 || nameIndex >= kMaterialNameIndexLimit)
        return false;
    // The pointer field carries the material index here, not an address. Material 0 therefore
    // yields a null targetPtr on a bound target, so null must not be read as unbound.
    targetPtr = reinterpret_cast<void*>(static_cast<intptr_t>(index));
    // Component in bits 28 to 31, name index in bits 4 to 27, kind in the low 4. Component 1 with
    // name index 5 gives 0x10000050 plus the kind. SetCurveTargetFloat unpacks the same layout.
    targetKind = ((component << 24) | uint32_t(nameIndex)) << 4 | kind;
    return true;
}

bool ResolveBlendShape(Object& targetObject, const char* attribute, void*& targetPtr, uint32_t& targetKind)
{
    static constexpr char kPrefix[] = "blendShape.";
    if (!StartsWith(attribute, kPrefix))
        return false;
    Mesh* mesh = static_cast<SkinnedMeshRenderer&>(targetObject).GetMesh();
    if (mesh == nullptr)
        return false;
    // Skips the 11 characters of the prefix, so "blendShape.Smile" looks up "Smile". The channel
    // number found belongs to the mesh the renderer has now; writes reuse it without looking at
    // the name again.
    const int channel = BlendShapeData::GetChannelIndex(mesh->GetBlendShapeData(), attribute + sizeof(kPrefix) - 1);
    if (channel < 0)
        return false;
    targetPtr = &targetObject;
    targetKind = uint32_t(channel) << 4 | kTargetBlendShape;
    return true;
}

bool ResolveGenericField(int classID, Object& targetObject, const char* attribute, void*& targetPtr, uint32_t& targetKind)
{
    // Scripts share one class ID but differ in their fields, so a tree cached under that ID would
    // give one script the offsets of another.
    const bool cacheable = classID != CLASS_ID(MonoBehaviour) && s_TypeTrees != nullptr;
    TypeTree* tree = nullptr;
    // Lives until the function returns, which is long enough: the result keeps an address inside
    // the object and nothing of the tree.
    TypeTree uncached;
    if (cacheable)
    {
        std::unique_ptr<TypeTree>& cached = (*s_TypeTrees)[classID];
        if (cached == nullptr)
        {
            cached = std::make_unique<TypeTree>();
            BuildTypeTree(targetObject, *cached, 0);
        }
        tree = cached.get();
    }
    else
    {
        BuildTypeTree(targetObject, uncached, 0);
        tree = &uncached;
    }
    if (tree->GetNodeCount() == 0 || *attribute == '\0')
        return false;
    const TypeTreeIterator node = FindTypeTreeNodeByPath(tree->Root(), attribute);
    if (node.IsNull())
        return false;
    const SInt32 recorded = node.ByteOffset();
    const CurveTargetKind kind = ClassifyTypeTreeField(node);
    // The test for -1 has to precede the script bit test, since -1 has its top bit set and would
    // pass for a script offset.
    if (recorded == -1 || kind == kTargetNone)
        return false;
    if ((uint32_t(recorded) & kScriptOffsetBit) != 0)
    {
        MonoObject* instance =
            targetObject.IsDerivedFrom(CLASS_ID(MonoBehaviour)) ? static_cast<MonoBehaviour&>(targetObject).GetInstance() : nullptr;
        if (instance == nullptr)
            return false;
        // An offset of 0x80000018 means 0x18 bytes into the script instance.
        targetPtr = reinterpret_cast<char*>(instance) + (uint32_t(recorded) & ~kScriptOffsetBit);
    }
    else
        targetPtr = reinterpret_cast<char*>(&targetObject) + recorded;
    targetKind = kind;
    return true;
}

// Collects the topmost marked transforms below the given one, in hierarchy order. It doesn't
// descend into a marked child, so with A and A/B marked only A is added. The marked list must be
// sorted by address for the binary search; the starting transform itself is left to the caller.
void MarkAffectedRoots(Transform& transform, const std::vector<Transform*>& marked, std::vector<Transform*>& roots)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (std::binary_search(marked.begin(), marked.end(), &child))
            roots.push_back(&child);
        else
            MarkAffectedRoots(child, marked, roots);
    }
}
} // namespace curvebinding


// Shifts in 4 bits per character and folds the top 4 bits back down, so the result stays below
// 2^28. "ab" gives 0x61, then 0x610 + 0x62 = 0x672. Characters are taken as signed, so bytes above
// 127 are added as negative numbers; changing that would change the hash of non-ASCII paths.
uint32_t CurveElfHash(const char* text)
{
    uint32_t h = 0;
    for (; *text != '\0'; ++text)
    {
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*text)));
        const uint32_t g = h & 0xF0000000u;
        h = h ^ g ^ (g >> 24);
    }
    return h;
}

void CurveKey::ComputeHash()
{
    const uint32_t h = CurveElfHash(path) ^ CurveElfHash(attribute) ^ 4u;
    // 0 marks an empty bucket and Find rejects anything below 2, so a real key is lifted to at
    // least 2. Class and script stay out of the hash; keys that differ only there share a hash and
    // are told apart by operator==.
    hash = h < 2 ? 2 : h;
}

bool operator==(const CurveKey& a, const CurveKey& b)
{
    return a.hash == b.hash && a.classID == b.classID && strcmp(a.path, b.path) == 0 && strcmp(a.attribute, b.attribute) == 0 &&
           a.script == b.script;
}

CurveKeySet::CurveKeySet() { Grow(curvebinding::kMinBuckets); }

// Empties the set and makes room for 1024 keys without a rehash, as the table may be at most half
// full. Indices start again from 0, so targets bound with the earlier ones no longer match.
void CurveKeySet::Prepare()
{
    m_Buckets.clear();
    m_Count = 0;
    Grow(curvebinding::kPreparedKeys * 2);
}

void CurveKeySet::Grow(size_t buckets)
{
    std::vector<Bucket> old;
    old.swap(m_Buckets);
    Bucket empty;
    empty.key.classID = -1;
    // Emptied and refilled because a key's position depends on the table size. The index travels
    // inside the bucket, so indices already handed out stay valid.
    m_Buckets.assign(std::max(buckets, curvebinding::kMinBuckets), empty);
    for (const Bucket& bucket : old)
        if (bucket.key.hash >= 2)
        {
            bool found = false;
            m_Buckets[Probe(bucket.key, found)] = bucket;
        }
}

// Returns the key's bucket, or the empty one where it belongs. The step grows by one each time,
// giving offsets 0, 1, 3, 6 and so on, which reach every bucket of a power-of-two table. The loop
// ends only because Insert keeps at least half of the buckets empty.
size_t CurveKeySet::Probe(const CurveKey& key, bool& found) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t i = key.hash & mask;
    for (size_t step = 1;; ++step)
    {
        const CurveKey& at = m_Buckets[i].key;
        if (at.hash == 0)
        {
            found = false;
            return i;
        }
        if (at == key)
        {
            found = true;
            return i;
        }
        i = (i + step) & mask;
    }
}

int CurveKeySet::Insert(CurveKey key)
{
    // The key is a copy, so the caller's own key does not receive the hash. A nonzero hash is used
    // as it stands.
    if (key.hash == 0)
        key.ComputeHash();
    bool found = false;
    size_t i = Probe(key, found);
    if (found)
        return m_Buckets[i].index;
    // 32 buckets hold 16 keys; the 17th doubles the table. The bucket found before is then stale
    // and has to be probed again.
    if ((m_Count + 1) * 2 > m_Buckets.size())
    {
        Grow(m_Buckets.size() * 2);
        i = Probe(key, found);
    }
    m_Buckets[i].key = key;
    m_Buckets[i].index = int(m_Count++);
    return m_Buckets[i].index;
}

int CurveKeySet::Find(const CurveKey& key) const
{
    // A key whose ComputeHash hasn't run is reported as not found, even if an equal one is in the
    // set.
    if (key.hash < 2)
        return kNotFound;
    bool found = false;
    const size_t i = Probe(key, found);
    return found ? m_Buckets[i].index : kNotFound;
}

// Objects hold this array's address as listener data, so it must be withdrawn before the array
// goes away.
CurveTargetArray::~CurveTargetArray() { StopListening(); }

void CurveTargetArray::StopListening()
{
    for (Object* object : m_Watched)
        object->RemoveEvent(&OnTargetEvent, this);
    m_Watched.clear();
}

void CurveTargetArray::Reset(size_t n)
{
    StopListening();
    m_Targets.assign(n, CurveTarget());
    m_LostTargets = false;
}

void CurveTargetArray::Assign(size_t i, const CurveTarget& target)
{
    CurveTarget& slot = m_Targets[i];
    // The state mask belongs to the slot and not to the binding, so it survives the new target.
    const uint32_t stateMask = slot.stateMask;
    slot = target;
    slot.stateMask = stateMask;
    // Several slots may share an object, which is listened to once; a single removal per watched
    // object is then enough.
    if (target.targetObject != nullptr && !target.targetObject->HasEvent(&OnTargetEvent, this))
    {
        target.targetObject->AddEvent(&OnTargetEvent, this);
        m_Watched.push_back(target.targetObject);
    }
}

void CurveTargetArray::OnTargetEvent(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    auto* self = static_cast<CurveTargetArray*>(userData);
    // Goes through the whole array, as one object can be the target of many curves.
    for (CurveTarget& target : self->m_Targets)
        if (target.targetObject == sender)
        {
            target.Clear();
            self->m_LostTargets = true;
        }
    // The object drops its listeners as it goes; only forget it here.
    self->m_Watched.erase(std::remove(self->m_Watched.begin(), self->m_Watched.end(), sender), self->m_Watched.end());
}

CurveTargetKind ClassifyTypeTreeField(const TypeTreeIterator& node)
{
    const char* type = node.Type();
    if (strcmp(type, "float") == 0)
        return kTargetFloat;
    if (strcmp(type, "bool") == 0)
        return kTargetBool;
    // A plain UInt8 is a number and can't be animated; only the meta flag makes it a bool.
    if (strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kAnimateIntegerAsBool))
        return kTargetBool;
    if (strcmp(type, "PPtr<Material>") == 0)
        return kTargetMaterialReference;
    if (strcmp(type, "PPtr<Sprite>") == 0)
        return kTargetSpriteReference;
    return kTargetNone;
}

bool ResolveCurveTarget(int classID, Object& targetObject, const char* attribute, void*& targetPtr, uint32_t& targetKind)
{
    targetPtr = nullptr;
    targetKind = kTargetNone;
    if (attribute == nullptr)
        return false;
    if (IsTransformClass(classID))
    {
        auto& transform = static_cast<Transform&>(targetObject);
        if (strcmp(attribute, "m_LocalPosition") == 0)
        {
            // These three kinds are bound here, but SetCurveTargetFloat has no case for them and
            // returns false.
            targetPtr = const_cast<Vector3f*>(&transform.GetLocalPosition());
            targetKind = kTargetLocalPosition;
            return true;
        }
        if (strcmp(attribute, "m_LocalScale") == 0)
        {
            targetPtr = const_cast<Vector3f*>(&transform.GetLocalScale());
            targetKind = kTargetLocalScale;
            return true;
        }
        if (strcmp(attribute, "m_LocalRotation") == 0)
        {
            targetPtr = const_cast<Quaternionf*>(&transform.GetLocalRotation());
            targetKind = kTargetLocalRotation;
            return true;
        }
    }
    else if (classID == CLASS_ID(Material))
        return curvebinding::ResolveMaterialAttribute(attribute, targetPtr, targetKind);
    else if (classID == CLASS_ID(GameObject))
    {
        if (strcmp(attribute, "m_IsActive") == 0)
        {
            targetPtr = &targetObject;
            targetKind = kTargetGameObjectActive;
            return true;
        }
    }
    else if (classID == CLASS_ID(SkinnedMeshRenderer) && targetObject.IsDerivedFrom(CLASS_ID(SkinnedMeshRenderer)))
    {
        // A name that isn't a blend shape of the mesh falls through to the serialized fields
        // below.
        if (curvebinding::ResolveBlendShape(targetObject, attribute, targetPtr, targetKind))
            return true;
    }
    return curvebinding::ResolveGenericField(classID, targetObject, attribute, targetPtr, targetKind);
}

bool BindCurveKey(const CurveKey& key, Transform& root, CurveTarget& target)
{
    target.Clear();
    Transform* transform = *key.path == '\0' ? &root : FindRelativeTransformWithPath(root, key.path, false);
    if (transform == nullptr)
        return false;
    Velka::GameObject* go = transform->GetGameObjectPtr();
    if (go == nullptr)
        return false;
    Object* object = nullptr;
    if (key.classID == CLASS_ID(GameObject))
        object = go;
    else
        object = FindBindingComponent(*go, key.classID == CLASS_ID(Material) ? int(CLASS_ID(Renderer)) : key.classID, key.script);
    if (object == nullptr)
        return false;
    void* targetPtr = nullptr;
    uint32_t targetKind = kTargetNone;
    if (!ResolveCurveTarget(key.classID, *object, key.attribute, targetPtr, targetKind))
        return false;
    target.targetInstanceID = object->GetInstanceID();
    target.targetPtr = targetPtr;
    target.targetKind = targetKind;
    target.targetObject = object;
    return true;
}

void BindCurveKeys(const CurveKeySet& keys, Transform& root, CurveTargetArray& targets, std::vector<Transform*>& affectedRoots,
                   uint32_t& transformChangedMask)
{
    // Slots of keys that fail to bind stay empty, so key indices and target indices keep matching.
    targets.Reset(keys.Size());
    affectedRoots.clear();
    transformChangedMask = 0;
    std::vector<Transform*> marked;
    keys.ForEach([&](const CurveKey& key, int index) {
        CurveTarget target;
        if (!BindCurveKey(key, root, target))
            return;
        targets.Assign(size_t(index), target);
        if (key.classID != CLASS_ID(Transform))
            return;
        marked.push_back(static_cast<Transform*>(target.targetObject));
        // A prefix test, so an attribute that continues after the name, such as a single
        // component, sets the bit too.
        if (!(transformChangedMask & kCurveRotationChanged) && curvebinding::StartsWith(key.attribute, "m_LocalRotation"))
            transformChangedMask |= kCurveRotationChanged;
        if (!(transformChangedMask & kCurvePositionChanged) && curvebinding::StartsWith(key.attribute, "m_LocalPosition"))
            transformChangedMask |= kCurvePositionChanged;
        if (!(transformChangedMask & kCurveScaleChanged) && curvebinding::StartsWith(key.attribute, "m_LocalScale"))
            transformChangedMask |= kCurveScaleChanged;
    });
    // Sorted for the binary searches. A transform with several curves appears more than once,
    // which doesn't affect them.
    std::sort(marked.begin(), marked.end());
    // A bound root covers the whole hierarchy, so nothing below it needs listing.
    if (std::binary_search(marked.begin(), marked.end(), &root))
        affectedRoots.push_back(&root);
    else
        curvebinding::MarkAffectedRoots(root, marked, affectedRoots);
}

Velka::Material* GetCurveTargetMaterial(const CurveTarget& target)
{
    if (target.targetObject == nullptr || !target.targetObject->IsDerivedFrom(CLASS_ID(Renderer)))
        return nullptr;
    auto& renderer = static_cast<Renderer&>(*target.targetObject);
    const intptr_t index = reinterpret_cast<intptr_t>(target.targetPtr);
    // Checked at each write, since the renderer may have fewer materials now than when the key was
    // bound.
    if (index < 0 || index >= renderer.GetMaterialCount())
        return nullptr;
    return renderer.GetAndAssignInstantiatedMaterial(int(index), true);
}

// Returns false when nothing was written: the kind takes no float, or the material can't be had.
bool SetCurveTargetFloat(const CurveTarget& target, float value)
{
    switch (target.Kind())
    {
    case kTargetFloat: *static_cast<float*>(target.targetPtr) = value; return true;
    case kTargetBool: *static_cast<UInt8*>(target.targetPtr) = curvebinding::IsBoolThreshold(value) ? 1 : 0; return true;
    case kTargetBlendShape:
        static_cast<SkinnedMeshRenderer*>(target.targetObject)->SetBlendShapeWeight(target.targetKind >> 4, value);
        return true;
    case kTargetGameObjectActive:
        static_cast<Velka::GameObject*>(target.targetObject)->SetSelfActive(curvebinding::IsBoolThreshold(value));
        return true;
    case kTargetMaterialFloat:
    case kTargetMaterialVectorComponent:
    case kTargetMaterialTextureTransform:
    {
        Velka::Material* material = GetCurveTargetMaterial(target);
        if (material == nullptr)
            return false;
        Corvex::FastPropertyName name;
        name.index = int32_t((target.targetKind >> 4) & 0xFFFFFFu);
        const int component = int(target.targetKind >> 28);
        if (target.Kind() == kTargetMaterialFloat)
            material->SetFloat(name, value);
        else if (target.Kind() == kTargetMaterialVectorComponent)
            material->SetColorIndexed(name, component, value);
        else
            material->SetTextureScaleAndOffsetIndexed(name, component, value);
        return true;
    }
    default: return false;
    }
}

void NotifyCurveTargetWritten(const CurveTarget& target)
{
    // Other kinds are written through setters of their object; only these two bypass it and need
    // the call.
    if ((target.Kind() == kTargetFloat || target.Kind() == kTargetBool) && target.targetObject != nullptr)
        target.targetObject->AwakeFromLoad(static_cast<AwakeFromLoadMode>(16));
}

void NotifyCurveTargetsWritten(const CurveTargetArray& targets)
{
    // One call per object, made after the writes: three float curves on one component lead to a
    // single notification.
    std::vector<Object*> notified;
    for (size_t i = 0; i < targets.Size(); ++i)
    {
        const CurveTarget& target = targets[i];
        if ((target.Kind() != kTargetFloat && target.Kind() != kTargetBool) || target.targetObject == nullptr ||
            std::find(notified.begin(), notified.end(), target.targetObject) != notified.end())
            continue;
        notified.push_back(target.targetObject);
        NotifyCurveTargetWritten(target);
    }
}

void CreateCurveTypeTreeCache()
{
    // A second call keeps the existing cache and its trees.
    if (curvebinding::s_TypeTrees == nullptr)
        curvebinding::s_TypeTrees = new std::map<int, std::unique_ptr<TypeTree>>();
}

// Bound targets stay usable, as they don't point into the trees. Later lookups build a tree each
// time until the cache is created again.
void DestroyCurveTypeTreeCache()
{
    delete curvebinding::s_TypeTrees;
    curvebinding::s_TypeTrees = nullptr;
}

size_t GetCurveTypeTreeCacheSize() { return curvebinding::s_TypeTrees != nullptr ? curvebinding::s_TypeTrees->size() : 0; }
