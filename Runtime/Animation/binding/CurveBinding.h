#pragma once
// Binding of the legacy curves by name: a (path, class, attribute, script)
// key becomes a target (a transform field, a game object's active flag, a
// blend-shape channel, a material property of a renderer, or a float or
// bool field found through the type tree) into which sampled floats are
// written. Keys hash their path and attribute with the ELF string hash, so
// the curves of all clips of a component meet in one key set.
//
// Threading: main thread only (binding generates type trees from live
// objects and may instantiate a renderer's material).
// Ownership: keys point at strings the caller keeps alive for as long as the
// key set lives. A CurveTargetArray listens to the destroy event of every
// object it holds a target of and clears those targets, so that a curve
// whose target went away writes nothing.
// Errors: none are reported; a key that does not resolve stays unbound.
#include <cstddef>
#include <cstdint>
#include <vector>

class MonoScript;
class Object;
class Transform;
class TypeTreeIterator;
namespace Velka
{
class Material;
}

enum CurveTargetKind : uint32_t
{
    kTargetNone = 0,
    kTargetLocalPosition = 1,
    kTargetLocalRotation = 2,
    kTargetLocalScale = 3,
    kTargetFloat = 5,
    kTargetBool = 6,
    kTargetBlendShape = 7,
    kTargetGameObjectActive = 8,
    kTargetMaterialReference = 9,
    kTargetSpriteReference = 10,
    kTargetMaterialFloat = 11,
    kTargetMaterialVectorComponent = 12,
    kTargetMaterialTextureTransform = 13,
};

inline constexpr uint32_t kCurveTargetKindMask = 0xF;
// The transform-changed mask of BindCurveKeys.
inline constexpr uint32_t kCurvePositionChanged = 1;
inline constexpr uint32_t kCurveRotationChanged = 2;
inline constexpr uint32_t kCurveScaleChanged = 8;

// The classic ELF string hash, characters taken as signed bytes.
uint32_t CurveElfHash(const char* text);

struct CurveKey
{
    const char* path = "";
    int classID = 0;
    const char* attribute = "";
    MonoScript* script = nullptr;
    // 0 until ComputeHash; real hashes are never below 2.
    uint32_t hash = 0;

    CurveKey() = default;
    CurveKey(const char* path_, int classID_, const char* attribute_, MonoScript* script_ = nullptr)
        : path(path_ != nullptr ? path_ : ""), classID(classID_), attribute(attribute_ != nullptr ? attribute_ : ""), script(script_)
    {
    }
    void ComputeHash();
};

bool operator==(const CurveKey& a, const CurveKey& b);

// Distinct keys with dense indices in order of first insertion: open
// addressing with quadratic probing over a power-of-two bucket array, at most
// half full.
class CurveKeySet
{
public:
    static constexpr int kNotFound = -1;

    CurveKeySet();
    // Sets the reserved keys and room for 1,024 keys.
    void Prepare();
    // The key's index, new or existing; hashes the key when it has no hash.
    int Insert(CurveKey key);
    // The index of the equal key, or kNotFound; the key must be hashed.
    int Find(const CurveKey& key) const;
    size_t Size() const { return m_Count; }
    size_t BucketCount() const { return m_Buckets.size(); }

    // Every key in bucket order, with its index.
    template<class F>
    void ForEach(F&& visit) const
    {
        for (const Bucket& bucket : m_Buckets)
            if (bucket.key.hash >= 2)
                visit(bucket.key, bucket.index);
    }

private:
    struct Bucket
    {
        CurveKey key;
        int index = kNotFound;
    };
    void Grow(size_t buckets);
    size_t Probe(const CurveKey& key, bool& found) const;

    std::vector<Bucket> m_Buckets;
    size_t m_Count = 0;
};

struct CurveTarget
{
    int targetInstanceID = 0;
    // The field (kinds 1-3, 5, 6, 9, 10), the target object (7, 8) or the
    // material index (11-13).
    void* targetPtr = nullptr;
    uint32_t targetKind = kTargetNone;
    // Kept for the legacy blending; binding never touches it.
    uint32_t stateMask = 0;
    Object* targetObject = nullptr;

    CurveTargetKind Kind() const { return CurveTargetKind(targetKind & kCurveTargetKindMask); }
    void Clear()
    {
        targetInstanceID = 0;
        targetPtr = nullptr;
        targetKind = kTargetNone;
        targetObject = nullptr;
    }
};

// The targets of one key set, one slot per key index. Not copyable: the
// destroy events it listens to name it.
class CurveTargetArray
{
public:
    CurveTargetArray() = default;
    ~CurveTargetArray();
    CurveTargetArray(const CurveTargetArray&) = delete;
    CurveTargetArray& operator=(const CurveTargetArray&) = delete;

    // Clears every slot and stops listening; n empty slots.
    void Reset(size_t n);
    size_t Size() const { return m_Targets.size(); }
    CurveTarget& operator[](size_t i) { return m_Targets[i]; }
    const CurveTarget& operator[](size_t i) const { return m_Targets[i]; }
    // Stores a bound target and listens to its object's destroy event.
    void Assign(size_t i, const CurveTarget& target);
    // Whether a target's object went away since the last Reset.
    bool LostTargets() const { return m_LostTargets; }

private:
    static void OnTargetEvent(void* userData, Object* sender, int eventCode);
    void StopListening();

    std::vector<CurveTarget> m_Targets;
    std::vector<Object*> m_Watched;
    bool m_LostTargets = false;
};

// The per-class rules; false leaves the curve unbound.
bool ResolveCurveTarget(int classID, Object& targetObject, const char* attribute, void*& targetPtr, uint32_t& targetKind);
// Finds the key's transform below root and its component, then resolves.
bool BindCurveKey(const CurveKey& key, Transform& root, CurveTarget& target);
// Binds every key of the set into targets (indexed by key index). Unbound
// keys keep cleared slots. affectedRoots lists, in hierarchy order, the
// top-most transforms with a bound transform curve; transformChangedMask
// ors the kinds of transform curves bound.
void BindCurveKeys(const CurveKeySet& keys, Transform& root, CurveTargetArray& targets, std::vector<Transform*>& affectedRoots,
                   uint32_t& transformChangedMask);

// Writes one sampled value (kinds 5-8, 11-13); false when nothing was
// written, as for transform and reference kinds, which their callers write.
bool SetCurveTargetFloat(const CurveTarget& target, float value);
// AwakeFromLoad with the animation mode for targets of kinds 5 and 6.
void NotifyCurveTargetWritten(const CurveTarget& target);
// NotifyCurveTargetWritten once per object among the bound targets.
void NotifyCurveTargetsWritten(const CurveTargetArray& targets);
// The renderer's own instance of material slot targetPtr, or null when the
// slot is not below the renderer's material count.
Velka::Material* GetCurveTargetMaterial(const CurveTarget& target);
// float 5, bool 6 (also a UInt8 flagged as bool), PPtr<Material> 9,
// PPtr<Sprite> 10, else 0.
CurveTargetKind ClassifyTypeTreeField(const TypeTreeIterator& node);

// The type trees generated for native classes: made at start-up, freed with
// every tree at shutdown.
void CreateCurveTypeTreeCache();
void DestroyCurveTypeTreeCache();
size_t GetCurveTypeTreeCacheSize();
