// Physic materials: stored forms (the old bounciness name) in every file
// form, the script setters' clamps and errors, the combine-mode numbering,
// the collider's "(Instance)" copies and the engine's default material.
#include <limits>

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Each test changes a PhysicMaterial and then looks at two places: the values the material itself
// keeps and the EngineMaterial behind it, which is what the simulation uses. The two can differ,
// as a loaded value may be out of range, and the engine side can be null when no slot is free.
// Materials come from built files, from CreateFromCode or as per-owner copies. Only the
// default-material test needs a manager, so it installs one itself.
class PhysicMaterialTest : public PhysicsTest
{
protected:
    PhysicsManager& InstallManager()
    {
        // Produced directly and put in the context slot, so code that looks up the physics manager
        // finds this one.
        auto* manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
        return *manager;
    }
};
} // namespace

TEST_F(PhysicMaterialTest, StoredMaterialsLoadWithEitherBouncinessName)
{
    for (const PhysicsFileForm& form : kPhysicsFileForms)
        for (bool oldName : {false, true})
        {
            if (oldName && !form.typeTrees)
                continue; // a renamed field is found by name only
            // Names the failing combination, since one test body covers every form and both names.
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " old " << oldName);
            StoredPhysicMaterial stored;
            stored.name = "Ice";
            stored.dynamicFriction = 0.05f;
            stored.staticFriction = 0.1f;
            // Read as stored, clamped only on the way to the engine.
            stored.bounciness = 1.5f;
            stored.oldBouncinessName = oldName;
            stored.frictionCombine = 1;
            stored.bounceCombine = 3;
            PhysicMaterial* material = LoadDescription<PhysicMaterial>(MakePhysicMaterialFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(material, nullptr);
            EXPECT_STREQ(material->GetName(), "Ice");
            EXPECT_EQ(material->GetDynamicFriction(), 0.05f);
            EXPECT_EQ(material->GetStaticFriction(), 0.1f);
            EXPECT_EQ(material->GetBounciness(), 1.5f);
            EXPECT_EQ(material->GetFrictionCombine(), 1);
            EXPECT_EQ(material->GetBounceCombine(), 3);
            ASSERT_NE(material->GetEngineMaterial(), nullptr);
            // The stored 1.5 is cut to 1 here although the getter above still returns 1.5.
            EXPECT_EQ(material->GetEngineMaterial()->restitution, 1.0f);
            EXPECT_EQ(material->GetEngineMaterial()->staticFriction, 0.1f);
            // The file holds the stored numbering, so 1 passes through unchanged; only the script
            // setters exchange values.
            EXPECT_EQ(material->GetEngineMaterial()->frictionCombine, 1);
        }
}

TEST_F(PhysicMaterialTest, SettersClampAndNameTheMaterial)
{
    PhysicMaterial* material = PhysicMaterial::CreateFromCode("Grip");
    // One row per call: the setter, its getter, the value passed, the value kept and the error
    // expected, with null meaning that nothing may be logged. Friction has only a lower limit of
    // 0, so 3 is kept; bounciness is held between 0 and 1. The error quotes the rejected input,
    // not the clamped result.
    struct Case
    {
        void (PhysicMaterial::*set)(float);
        float (PhysicMaterial::*get)() const;
        float in, stored;
        const char* error;
    } cases[] = {
        {&PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, -0.5f, 0.0f,
         "Physics material Grip cannot have dynamicFriction = -0.500000"},
        {&PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, 3.0f, 3.0f, nullptr},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, -1.0f, 0.0f,
         "Physics material Grip cannot have staticFriction = -1.000000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 1.5f, 1.0f,
         "Physics material Grip cannot have bounciness = 1.500000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, -0.25f, 0.0f,
         "Physics material Grip cannot have bounciness = -0.250000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 0.75f, 0.75f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        // A fresh capture for each row keeps an earlier row's error out of the comparison.
        LogCapture log;
        (material->*c.set)(c.in);
        EXPECT_EQ((material->*c.get)(), c.stored);
        EXPECT_EQ(log.Messages(LogType_Error), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
    // The engine side holds the last value set for each property: friction 3 from the second row,
    // static friction clamped to 0, bounciness 0.75 from the last row.
    ASSERT_NE(material->GetEngineMaterial(), nullptr);
    EXPECT_EQ(material->GetEngineMaterial()->dynamicFriction, 3.0f);
    EXPECT_EQ(material->GetEngineMaterial()->staticFriction, 0.0f);
    EXPECT_EQ(material->GetEngineMaterial()->restitution, 0.75f);
}

TEST_F(PhysicMaterialTest, CombineModesExchangeMultiplyAndMinimumForScripts)
{
    // Script value first, stored value second. 1 and 2 change places, 0 and 3 stay, and anything
    // outside 0 to 3 falls back to 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}, {-1, 0}};
    PhysicMaterial* material = PhysicMaterial::CreateFromCode("Combine");
    for (auto [script, stored] : cases)
    {
        SCOPED_TRACE(script);
        material->SetScriptFrictionCombine(script);
        material->SetScriptBounceCombine(script);
        EXPECT_EQ(material->GetFrictionCombine(), stored);
        EXPECT_EQ(material->GetBounceCombine(), stored);
        EXPECT_EQ(material->GetEngineMaterial()->frictionCombine, stored);
        EXPECT_EQ(material->GetEngineMaterial()->restitutionCombine, stored);
        // The exchange undoes itself: script 1 is stored as 2 and reads back as 1. An invalid
        // value such as 4 was stored as 0, so it reads back as 0.
        EXPECT_EQ(CombineModeToScript(material->GetFrictionCombine()), script >= 0 && script <= 3 ? script : 0);
    }
}

TEST_F(PhysicMaterialTest, InstancesAreNamedCopiesOwnedByTheCollider)
{
    PhysicMaterial* shared = PhysicMaterial::CreateFromCode("Wood");
    shared->SetDynamicFriction(0.3f);
    shared->SetStaticFriction(0.4f);
    shared->SetBounciness(0.2f);
    // Script value 1 is stored as 2, and the copy below must also hold 2. Passing it through the
    // script setter again would turn it back into 1.
    shared->SetScriptFrictionCombine(1);
    // Just an instance ID to record as owner; no collider with it is created here.
    const int owner = 4242;
    PhysicMaterial* copy = PhysicMaterial::GetInstantiatedMaterial(shared, owner);
    ASSERT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Wood (Instance)");
    EXPECT_EQ(copy->GetInstanceOwner(), owner);
    EXPECT_EQ(copy->GetDynamicFriction(), 0.3f);
    EXPECT_EQ(copy->GetStaticFriction(), 0.4f);
    EXPECT_EQ(copy->GetBounciness(), 0.2f);
    EXPECT_EQ(copy->GetFrictionCombine(), 2);
    EXPECT_NE(copy->GetEngineMaterial(), nullptr);
    // Separate engine materials let the copy be changed without altering the shared one.
    EXPECT_NE(copy->GetEngineMaterial(), shared->GetEngineMaterial());
    // Asked again for the same owner: the same copy; another owner: a new one.
    EXPECT_EQ(PhysicMaterial::GetInstantiatedMaterial(copy, owner), copy);
    // The source here is already an instance, but it belongs to another owner, so it may not be
    // reused.
    EXPECT_NE(PhysicMaterial::GetInstantiatedMaterial(copy, owner + 1), copy);

    // A null source is accepted and gives a copy of the default values, owned like any other.
    PhysicMaterial* defaults = PhysicMaterial::GetInstantiatedMaterial(nullptr, owner);
    EXPECT_STREQ(defaults->GetName(), "Default (Instance)");
    EXPECT_EQ(defaults->GetDynamicFriction(), 0.6f);
    EXPECT_EQ(defaults->GetStaticFriction(), 0.6f);
    EXPECT_EQ(defaults->GetBounciness(), 0.0f);
    EXPECT_EQ(defaults->GetInstanceOwner(), owner);
}

TEST_F(PhysicMaterialTest, TheManagersDefaultMaterialTakesBouncinessAtOnceButNotFriction)
{
    PhysicsManager& manager = InstallManager();
    // Kept as a reference, so the later checks see changes made to this same engine material.
    EngineMaterial& engineDefault = GetDefaultEngineMaterial();
    PhysicMaterial* material = PhysicMaterial::CreateFromCode("Ground");
    manager.SetDefaultMaterialReference(PPtr<PhysicMaterial>(material));
    // Waking the material while it is the manager's default leaves the engine default at the plain
    // values, because a new material has the same ones.
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(engineDefault.dynamicFriction, 0.6f);
    EXPECT_EQ(engineDefault.restitution, 0.0f);

    material->SetBounciness(0.9f);
    EXPECT_EQ(engineDefault.restitution, 0.9f);
    material->SetDynamicFriction(0.1f);
    material->SetStaticFriction(0.2f);
    // Friction stays in the material for now; the engine default picks it up when the manager's
    // own AwakeFromLoad runs.
    EXPECT_EQ(engineDefault.dynamicFriction, 0.6f);
    EXPECT_EQ(engineDefault.staticFriction, 0.6f);
    material->SetScriptBounceCombine(3);
    EXPECT_EQ(engineDefault.restitutionCombine, 3);
    // Another material leaves the default alone.
    PhysicMaterial* other = PhysicMaterial::CreateFromCode("Other");
    other->SetBounciness(0.1f);
    EXPECT_EQ(engineDefault.restitution, 0.9f);
}

TEST_F(PhysicMaterialTest, MaterialsBeyondTheEngineLimitLogAndHaveNone)
{
    std::vector<EngineMaterial*> filler;
    // Asked for before filling, so the default material already has its place when the limit is
    // reached.
    GetDefaultEngineMaterial();
    // Counts up to the limit instead of creating a fixed number, as some engine materials may
    // exist already.
    while (GetEngineMaterialCount() < kMaxEngineMaterials)
        filler.push_back(CreateEngineMaterial(1, 1, 0));
    LogCapture log;
    PhysicMaterial* material = PhysicMaterial::CreateFromCode("One too many");
    // The PhysicMaterial itself is still created, so its users must expect a null engine material.
    EXPECT_EQ(material->GetEngineMaterial(), nullptr);
    EXPECT_EQ(
        log.Messages(LogType_Error),
        std::vector<std::string>{"Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed."});
    // A released slot is reused.
    ReleaseEngineMaterial(filler.back());
    PhysicMaterial* next = PhysicMaterial::CreateFromCode("Fits");
    EXPECT_NE(next->GetEngineMaterial(), nullptr);
}
