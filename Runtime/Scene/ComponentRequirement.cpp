/*
 * Answers which component classes a class needs, which ones it cannot share a game object with,
 * and whether a game object may hold several of it. The rules live in one shared set of tables,
 * allocated by a start-up callback or by the first query, and filled at that first query by
 * BuildTables. Requirements and conflicts are spread to derived classes while filling, so a query
 * is a single map lookup with no walk up the hierarchy. The functions at the end apply these rules
 * to a game object or to a list of pending requests, and ask the script bridge where a class ID
 * alone cannot tell scripts apart.
 */
#include "Runtime/Scene/ComponentRequirement.h"

#include <algorithm>
#include <map>
#include <set>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"

namespace
{
using ClassTable = std::map<int, ComponentClassIDList>;

// Allocation and filling are separate steps: filling asks for derived classes, so it waits for the
// first query.
struct Tables
{
    // Class ID to a sorted list without duplicates; rules inherited from base classes are already
    // written into it.
    ClassTable required;
    ClassTable conflicting;
    // Exact class IDs: unlike the two maps, an entry here does not extend to derived classes.
    std::set<int> multiple;
    bool built = false;
};

Tables* s_Tables = nullptr;
// Handed out by reference for a class without rules, so callers never have to test for null.
const ComponentClassIDList s_Empty(kMemResource);

void InitializeTablesCallback(void*) { InitializeComponentRequirementTables(); }
void CleanupTablesCallback(void*) { CleanupComponentRequirementTables(); }
InitAndCleanupRegistration s_TablesRegistration(ProcessStatic::RequiredComponents, InitializeTablesCallback, CleanupTablesCallback);

// Keeps each list sorted and free of duplicates, so a rule reached through both a base and a
// derived class is stored once.
void InsertSorted(ClassTable& table, int classID, int value)
{
    auto it = table.find(classID);
    if (it == table.end())
        it = table.emplace(classID, ComponentClassIDList(kMemResource)).first;
    ComponentClassIDList& list = it->second;
    int* position = std::lower_bound(list.begin(), list.end(), value);
    if (position != list.end() && *position == value)
        return;
    // Taken as an index because push_back may move the storage and leave position dangling.
    const size_t index = size_t(position - list.begin());
    list.push_back(value);
    // Brings the appended value to its place: inserting 33 into {20, 54} gives index 1, then {20,
    // 54, 33}, and the rotation yields {20, 33, 54}.
    std::rotate(list.begin() + index, list.end() - 1, list.end());
}

// X and every registered class derived from it, abstract ones included.
void ForClassAndDerived(int classID, ClassTable& table, int value)
{
    InsertSorted(table, classID, value);
    ObjectArray<ClassIDType> derived;
    // Covers the classes registered at this moment; one registered after the tables are built gets
    // no inherited rules.
    Object::FindAllDerivedClasses(classID, derived, false);
    for (ClassIDType id : derived)
        if (id != classID)
            InsertSorted(table, id, value);
}

void RegisterRequiredComponent(int classID, int required) { ForClassAndDerived(classID, s_Tables->required, required); }

// Enters one direction only: conflicting is added to classID's list and not the reverse. A pair
// with -1 on either side is ignored.
void RegisterConflictingComponent(int classID, int conflicting)
{
    if (classID == -1 || conflicting == -1)
        return;
    ForClassAndDerived(classID, s_Tables->conflicting, conflicting);
}

void BuildTables()
{
    s_Tables->built = true;
    s_Tables->required.clear();
    s_Tables->conflicting.clear();
    s_Tables->multiple.clear();

    const int transform = CLASS_ID(Transform);
    // Naming a base class is enough here, as its derived classes receive the same requirement.
    for (int id : {CLASS_ID(Renderer),
                   CLASS_ID(MeshFilter),
                   CLASS_ID(ParticleAnimator),
                   CLASS_ID(EllipsoidParticleEmitter),
                   CLASS_ID(WorldParticleCollider),
                   CLASS_ID(ParticleSystem),
                   CLASS_ID(ParticleSystemRenderer),
                   CLASS_ID(Camera),
                   CLASS_ID(Light),
                   CLASS_ID(SpriteRenderer),
                   CLASS_ID(Rigidbody),
                   CLASS_ID(Rigidbody2D),
                   CLASS_ID(Collider2D),
                   CLASS_ID(Joint2D),
                   CLASS_ID(GUIElement),
                   CLASS_ID(AudioSource),
                   CLASS_ID(AudioListener),
                   CLASS_ID(AudioReverbZone),
                   CLASS_ID(TextMesh),
                   CLASS_ID(Collider),
                   CLASS_ID(Halo),
                   CLASS_ID(Cloth)})
        RegisterRequiredComponent(id, transform);
    // Rules add up: Joint2D already needs a Transform from the loop above and now lists
    // Rigidbody2D as well. The lists are ordered by class ID, not by the order of these calls.
    RegisterRequiredComponent(CLASS_ID(Joint2D), CLASS_ID(Rigidbody2D));
    RegisterRequiredComponent(CLASS_ID(ConstantForce2D), CLASS_ID(Rigidbody2D));
    for (int id : {CLASS_ID(AudioLowPassFilter), CLASS_ID(AudioEchoFilter), CLASS_ID(AudioDistortionFilter), CLASS_ID(AudioReverbFilter),
                   CLASS_ID(AudioHighPassFilter), CLASS_ID(AudioChorusFilter)})
        RegisterRequiredComponent(id, CLASS_ID(AudioBehaviour));
    RegisterRequiredComponent(CLASS_ID(TextMesh), CLASS_ID(MeshRenderer));
    RegisterRequiredComponent(CLASS_ID(Joint), CLASS_ID(Rigidbody));
    RegisterRequiredComponent(CLASS_ID(ConstantForce), CLASS_ID(Rigidbody));
    RegisterRequiredComponent(CLASS_ID(FlareLayer), CLASS_ID(Camera));
    RegisterRequiredComponent(CLASS_ID(GUILayer), CLASS_ID(Camera));
    RegisterRequiredComponent(CLASS_ID(Canvas), CLASS_ID(RectTransform));
    RegisterRequiredComponent(CLASS_ID(Cloth), CLASS_ID(SkinnedMeshRenderer));

    // Mutual conflicts are written out both ways, since GetConflictingComponents answers from one
    // class's own list.
    RegisterConflictingComponent(CLASS_ID(MeshFilter), CLASS_ID(TextMesh));
    RegisterConflictingComponent(CLASS_ID(TextMesh), CLASS_ID(MeshFilter));
    RegisterConflictingComponent(CLASS_ID(MeshFilter), CLASS_ID(SpriteRenderer));
    RegisterConflictingComponent(CLASS_ID(MeshRenderer), CLASS_ID(SpriteRenderer));
    RegisterConflictingComponent(CLASS_ID(SpriteRenderer), CLASS_ID(MeshFilter));
    RegisterConflictingComponent(CLASS_ID(SpriteRenderer), CLASS_ID(MeshRenderer));
    const int physics3D[] = {CLASS_ID(Rigidbody), CLASS_ID(Collider), CLASS_ID(Joint), CLASS_ID(ConstantForce)};
    const int physics2D[] = {CLASS_ID(Rigidbody2D), CLASS_ID(Collider2D), CLASS_ID(Joint2D)};
    // Each of the four 3D classes against each of the three 2D ones, 12 pairs; the next loop
    // enters the same 12 in reverse.
    for (int a : physics3D)
        for (int b : physics2D)
            RegisterConflictingComponent(a, b);
    for (int a : physics2D)
        for (int b : physics3D)
            RegisterConflictingComponent(a, b);
    for (int b : {CLASS_ID(Rigidbody), CLASS_ID(Collider), CLASS_ID(Joint)})
        RegisterConflictingComponent(CLASS_ID(PhysicsUpdateBehaviour2D), b);
    // An effector conflicts with effectors too: one per game object.
    for (int b : {CLASS_ID(Rigidbody), CLASS_ID(Collider), CLASS_ID(Effector2D)})
        RegisterConflictingComponent(CLASS_ID(Effector2D), b);

    // A class missing here is limited to one per game object, even when its base is listed.
    // MonoBehaviour is one class ID for all scripts, so this table cannot limit a particular
    // script.
    for (int id : {CLASS_ID(SpringJoint2D),     CLASS_ID(DistanceJoint2D), CLASS_ID(HingeJoint2D),
                   CLASS_ID(SliderJoint2D),     CLASS_ID(WheelJoint2D),    CLASS_ID(ConstantForce2D),
                   CLASS_ID(HingeJoint),        CLASS_ID(FixedJoint),      CLASS_ID(CharacterJoint),
                   CLASS_ID(ConfigurableJoint), CLASS_ID(SpringJoint),     CLASS_ID(AudioSource),
                   CLASS_ID(OffMeshLink),       CLASS_ID(Skybox),          CLASS_ID(MonoBehaviour),
                   CLASS_ID(NetworkView),       CLASS_ID(BoxCollider),     CLASS_ID(SphereCollider),
                   CLASS_ID(CapsuleCollider),   CLASS_ID(MeshCollider),    CLASS_ID(CircleCollider2D),
                   CLASS_ID(BoxCollider2D),     CLASS_ID(EdgeCollider2D),  CLASS_ID(PolygonCollider2D)})
        s_Tables->multiple.insert(id);
}

// All queries go through here, so none depends on the start-up callback having run. Building
// happens once per allocated set of tables.
Tables& BuiltTables()
{
    if (s_Tables == nullptr)
        InitializeComponentRequirementTables();
    if (!s_Tables->built)
        BuildTables();
    return *s_Tables;
}

// Uses find, so asking about an unknown class adds no entry to the table.
const ComponentClassIDList& Lookup(const ClassTable& table, int classID)
{
    auto it = table.find(classID);
    return it == table.end() ? s_Empty : it->second;
}
} // namespace

void InitializeComponentRequirementTables()
{
    if (s_Tables == nullptr)
        s_Tables = VELKA_NEW(Tables, kMemResource)();
}

// The lists returned by the getters live in these tables, so no reference to one may be kept past
// this call. The null lets a later initialization allocate afresh.
void CleanupComponentRequirementTables()
{
    VELKA_DELETE(s_Tables, kMemResource);
    s_Tables = nullptr;
}

// Direct requirements only: what a required class needs in turn is not followed, so a caller
// wanting the full chain must look that class up too.
const ComponentClassIDList& GetRequiredComponents(int classID) { return Lookup(BuiltTables().required, classID); }
const ComponentClassIDList& GetConflictingComponents(int classID) { return Lookup(BuiltTables().conflicting, classID); }
bool AllowsMultipleComponents(int classID) { return BuiltTables().multiple.count(classID) != 0; }

// Missing required components are not checked here. A second Camera fails the first test; a second
// BoxCollider passes it, because its class is listed as multiple, and goes on to the conflict
// test.
bool CanAddComponentOfClass(const Velka::GameObject& gameObject, int classID)
{
    if (gameObject.CountDerivedComponents(classID) != 0 && !AllowsMultipleComponents(classID))
        return false;
    return gameObject.FindConflictingComponentPtr(classID) == nullptr;
}

// A request for a derived class satisfies its base: a pending BoxCollider counts as a Collider.
bool ComponentRequestListHasDerivedClass(const ComponentRequestList& requests, int classID)
{
    for (const ComponentRequest& request : requests)
        if (Object::IsDerivedFromClassID(request.classID, classID))
            return true;
    return false;
}

bool ComponentRequestListHasScriptClass(const ComponentRequestList& requests, MonoClass* scriptClass)
{
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    if (scriptClass == nullptr || bridge == nullptr)
        return false;
    for (const ComponentRequest& request : requests)
    {
        // A request without a script class is translated from its class ID, so built-in components
        // can match too; one with no scripting class is passed over.
        MonoClass* klass = request.scriptClass ? request.scriptClass : bridge->ClassIDToScriptingClass(request.classID);
        if (klass && bridge->IsSubclassOf(klass, scriptClass))
            return true;
    }
    return false;
}

MonoClass* FindSingleInstanceBaseClass(MonoClass* scriptClass)
{
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    return bridge && scriptClass ? bridge->FindSingleInstanceBaseClass(scriptClass) : nullptr;
}

// Returns the first match in component order, where a script derived from the wanted one also
// matches. For a MonoBehaviour without a usable script the answer is null, not just some script
// component.
Velka::Component* FindComponentByClassOrScript(const Velka::GameObject& gameObject, int classID, MonoScript* script)
{
    if (classID != CLASS_ID(MonoBehaviour))
        return gameObject.QueryComponentImplementation(classID);
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    if (script == nullptr || bridge == nullptr)
        return nullptr;
    MonoClass* scriptClass = bridge->GetScriptClass(script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class ID at the index settles most slots before the component pointer is needed.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), CLASS_ID(MonoBehaviour)))
            continue;
        Velka::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // A slot may hold no component, and a component may have no script class; both are
        // skipped.
        MonoClass* klass = component ? bridge->GetComponentScriptClass(*component) : nullptr;
        if (klass && bridge->IsSubclassOf(klass, scriptClass))
            return component;
    }
    return nullptr;
}
