/*
 * Compares the class registry that Object builds at start-up with the static class table, and
 * checks how classes are looked up, registered and produced. The table tests come first because
 * later ones take kClassTable as the truth, walking its base IDs to predict what the registry's
 * derivation matrix answers. Tests on ObjectModelTest start from a registered object model; some
 * reset it and register a few callbacks by hand to see one effect alone. Class callbacks record
 * numbers in a shared list, so their order across the initialize, post-initialize and cleanup
 * phases can be compared. The last tests produce objects and follow how instance IDs are handed
 * out.
 */
#include "TestSupport/LogCapture.h"
#include <climits>

#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
// Walks the class table itself, independently of the registry's matrix.
bool TableDerives(int classID, int baseClassID)
{
    // The walk starts at the class itself, so a class counts as derived from itself. It ends at
    // Object, whose base of -1 has no entry. For 224 it visits 4, then 2, and goes on up to 0.
    for (const ClassTableEntry* e = FindClassTableEntry(classID); e; e = FindClassTableEntry(e->baseClassID))
        if (e->classID == baseClassID)
            return true;
    return false;
}

// Calls MarkDeprecated from inside a class derived from Object and offers it to the tests as a
// public function.
class DeprecatingObject : public Object
{
public:
    static void Deprecate(int classID) { MarkDeprecated(classID); }
};

// Ones mark initialize, tens post-initialize and twenties cleanup, so the recorded list shows both
// the phase and the class. Tests clear it themselves before the calls they measure.
std::vector<int> s_CallbackOrder;
void InitA() { s_CallbackOrder.push_back(1); }
void InitB() { s_CallbackOrder.push_back(2); }
void PostA() { s_CallbackOrder.push_back(11); }
void CleanA() { s_CallbackOrder.push_back(21); }
void CleanB() { s_CallbackOrder.push_back(22); }
// Serves as a registration callback where a test needs an entry in the callback table but no class
// from it.
void RegisterNothing() {}
}

TEST(ClassTable, SpotChecks)
{
    struct Case
    {
        int id;
        const char* name;
        int base;
        bool abstract;
        bool sealed;
    };
    const Case cases[] = {
        {0, "Object", -1, true, false},          {1, "GameObject", 18, false, false},      {4, "Transform", 2, false, false},
        {9, "GameManager", 0, true, false},      {18, "EditorExtension", 0, false, false}, {20, "Camera", 8, false, true},
        {28, "Texture2D", 27, false, false},     {114, "MonoBehaviour", 8, false, true},   {130, "NamedObject", 18, true, false},
        {148, "NetworkView", 8, false, false},   {224, "RectTransform", 4, false, true},   {229, "AnchoredJoint2D", 230, true, false},
        {271, "SampleClip", 130, false, false},  {280, "NScreenBridge", 0, false, false},  {292, "VelkaAdsSettings", 6, false, false},
        {320, "DirectorPlayer", 8, true, false},
    };
    for (const Case& c : cases)
    {
        const ClassTableEntry* e = FindClassTableEntry(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_STREQ(e->name, c.name);
        EXPECT_EQ(e->baseClassID, c.base) << c.name;
        EXPECT_EQ((e->flags & kClassAbstract) != 0, c.abstract) << c.name;
        EXPECT_EQ((e->flags & kClassSealed) != 0, c.sealed) << c.name;
    }
    // Most of these are gaps between used IDs; 321 and -1 lie just outside the table at either
    // end.
    for (int missing : {7, 10, 14, 16, 17, 22, 42, 321, -1})
        EXPECT_EQ(FindClassTableEntry(missing), nullptr) << missing;
}

TEST(ClassTable, IsOrderedUniqueAndClosedUnderBases)
{
    // Strictly ascending order also rules out duplicate IDs.
    for (int i = 0; i < kClassTableCount; ++i)
    {
        const ClassTableEntry& e = kClassTable[i];
        if (i > 0)
        {
            EXPECT_LT(kClassTable[i - 1].classID, e.classID);
        }
        // The cast turns a negative ID into a very large number, so this one comparison checks
        // both ends.
        EXPECT_LT(uint32_t(e.classID), kClassIDCount);
        // Object is left out because its base is -1, which has no entry. For the others the base
        // must exist and the chain must end at 0, which also rules out a cycle that never reaches
        // it.
        if (e.classID != 0)
        {
            EXPECT_NE(FindClassTableEntry(e.baseClassID), nullptr) << e.name;
            EXPECT_TRUE(TableDerives(e.classID, 0)) << e.name;
        }
    }
}

TEST_F(ObjectModelTest, RegistryMirrorsTheTable)
{
    // This is one past the highest ID, 320, and so the size of the valid range, not an ID in use.
    EXPECT_EQ(Object::ms_MaxClassID, 321u);
    for (const ClassTableEntry& e : kClassTable)
    {
        Object::RTTI* rtti = Object::ClassIDToRTTI(e.classID);
        ASSERT_NE(rtti, nullptr) << e.name;
        EXPECT_EQ(rtti->classID, e.classID);
        EXPECT_STREQ(Object::ClassIDToString(e.classID), e.name);
        EXPECT_EQ(Object::StringToClassID(e.name), e.classID);
        EXPECT_EQ(rtti->isAbstract, (e.flags & kClassAbstract) != 0);
        EXPECT_EQ(Object::IsClassIDSealed(e.classID), (e.flags & kClassSealed) != 0);
        EXPECT_FALSE(Object::IsClassIDDeprecated(e.classID));
        // A null base pointer in the registry corresponds to -1 in the table.
        EXPECT_EQ(rtti->base ? int(rtti->base->classID) : -1, int(e.baseClassID)) << e.name;
    }
    // Object is its own superclass here, so code climbing with GetSuperClassID must stop at 0 and
    // not wait for -1.
    EXPECT_EQ(Object::GetSuperClassID(0), 0);
    EXPECT_EQ(Object::GetSuperClassID(224), 4);
    EXPECT_EQ(Object::ClassIDToRTTI(7), nullptr);
    // An unregistered ID gives an empty string, not null, unlike the RTTI lookup above.
    EXPECT_STREQ(Object::ClassIDToString(7), "");
}

TEST_F(ObjectModelTest, DerivationMatrixMatchesTheTableEverywhere)
{
    for (const ClassTableEntry& c : kClassTable)
        for (const ClassTableEntry& b : kClassTable)
            ASSERT_EQ(Object::IsDerivedFromClassID(c.classID, b.classID), TableDerives(c.classID, b.classID)) << c.name << " : " << b.name;
    // Rows and columns of unregistered IDs stay empty.
    EXPECT_FALSE(Object::IsDerivedFromClassID(7, 7));
    // Row 7 is empty even in the column of Object, so an unregistered ID derives from nothing,
    // itself included.
    EXPECT_FALSE(Object::IsDerivedFromClassID(7, 0));
    EXPECT_FALSE(Object::IsDerivedFromClassID(1, 7));
}

TEST_F(ObjectModelTest, DerivationQueriesOutsideTheMatrixAreFalse)
{
    struct Case
    {
        int classID;
        int base;
        bool derived;
    };
    // Bad IDs on either side give false without touching the matrix. INT_MIN against itself is
    // also false: equality does not make an ID derive from itself when it lies outside the range.
    const Case cases[] = {
        {1, 1, true},       {1, 18, true},  {18, 1, false}, {224, 2, true},      {321, 0, false},
        {0, 321, false},    {-1, 0, false}, {0, -1, false}, {INT_MAX, 0, false}, {INT_MIN, INT_MIN, false},
        {1, 100000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object::IsDerivedFromClassID(c.classID, c.base), c.derived) << c.classID << " " << c.base;
}

TEST_F(ObjectModelTest, FindAllDerivedClassesOfComponent)
{
    ObjectArray<ClassIDType> concrete, all;
    // The last argument restricts the result to classes that can be instantiated; the second call
    // also collects the abstract ones.
    Object::FindAllDerivedClasses(2, concrete, true);
    Object::FindAllDerivedClasses(2, all, false);

    std::vector<int> expectedAll, expectedConcrete;
    for (const ClassTableEntry& e : kClassTable)
        if (TableDerives(e.classID, 2))
        {
            expectedAll.push_back(e.classID);
            if (!(e.flags & kClassAbstract))
                expectedConcrete.push_back(e.classID);
        }
    // Order is compared as well as content: the result must come in table order, which is
    // ascending class ID.
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), expectedAll);
    EXPECT_EQ(std::vector<int>(concrete.begin(), concrete.end()), expectedConcrete);
    ASSERT_FALSE(concrete.empty());
    // The class asked about is part of its own result when it is concrete.
    EXPECT_EQ(concrete.front(), 2);
    for (int abstractClass : {8, 25, 56})
    {
        EXPECT_EQ(std::count(concrete.begin(), concrete.end(), abstractClass), 0);
        EXPECT_EQ(std::count(all.begin(), all.end(), abstractClass), 1);
    }
}

TEST_F(ObjectModelTest, NameLookups)
{
    struct Case
    {
        const char* name;
        int exact;
        int caseless;
    };
    // Both lookups compare whole names: a name one letter short or one longer is not found. Case
    // matters only for the exact one, so "rigidbody2d" gives -1 there and 50 without regard to
    // case.
    const Case cases[] = {
        {"GameObject", 1, 1},    {"gameobject", -1, 1},   {"GAMEOBJECT", -1, 1}, {"GameObjec", -1, -1},
        {"GameObject2", -1, -1}, {"rigidbody2d", -1, 50}, {"", -1, -1},          {"Nope", -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Object::StringToClassID(c.name), c.exact) << c.name;
        EXPECT_EQ(Object::StringToClassID(VelkaStr(c.name)), c.exact) << c.name;
        EXPECT_EQ(Object::StringToClassIDCaseInsensitive(VelkaStr(c.name)), c.caseless) << c.name;
    }
}

TEST_F(ObjectModelTest, FirstRegistrationStaysAndSecondIsSilent)
{
    LogCapture log;
    // ID 1 is already taken by the fixture's start-up. The call is ignored as a whole: neither the
    // name nor the abstract flag changes, and the new name cannot be looked up.
    Object::RegisterClass(CLASS_ID(GameObject), CLASS_ID(Object), "Impostor", 8, nullptr, true, true);
    EXPECT_STREQ(Object::ClassIDToString(1), "GameObject");
    EXPECT_FALSE(Object::ClassIDToRTTI(1)->isAbstract);
    EXPECT_EQ(Object::StringToClassID("Impostor"), -1);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

TEST_F(ObjectModelTest, ClassWhoseBaseIsUnregisteredHasNoBase)
{
    ResetObjectModel();
    RegisterInitializeClassCallback(1, &RegisterNothing, nullptr, nullptr, nullptr);
    // The base, 18, is deliberately left unregistered after the reset, so there is no RTTI to link
    // to.
    Object::RegisterClass(CLASS_ID(GameObject), CLASS_ID(EditorExtension), "GameObject", 8, nullptr, false, false);
    Object::InitializeAllClasses();
    ASSERT_NE(Object::ClassIDToRTTI(1), nullptr);
    EXPECT_EQ(Object::ClassIDToRTTI(1)->base, nullptr);
    // Gives 0, the same answer as for Object, so this value alone does not tell a missing base
    // from a real one.
    EXPECT_EQ(Object::GetSuperClassID(1), 0);
    // The class still has its own matrix entry, though the missing base leaves none for 18.
    EXPECT_TRUE(Object::IsDerivedFromClassID(1, 1));
    EXPECT_FALSE(Object::IsDerivedFromClassID(1, 18));
}

TEST_F(ObjectModelTest, NothingRegisteredLeavesNoValidClass)
{
    StartObjectModel({});
    // With a limit of 0 not even ID 0 is in range, so the queries below must hold on an empty
    // matrix.
    EXPECT_EQ(Object::ms_MaxClassID, 0u);
    EXPECT_FALSE(Object::IsValidClassID(0));
    EXPECT_FALSE(Object::IsDerivedFromClassID(0, 0));
    ObjectArray<ClassIDType> found;
    Object::FindAllDerivedClasses(0, found, false);
    EXPECT_TRUE(found.empty());
}

TEST_F(ObjectModelTest, ValidClassIDsAreTheMatrixRange)
{
    // ID 7 belongs to no class and still counts as valid: the check is about the range alone. Code
    // that needs a real class must look up its RTTI.
    for (int id : {0, 7, 320})
        EXPECT_TRUE(Object::IsValidClassID(id)) << id;
    for (int id : {-1, 321, INT_MIN})
        EXPECT_FALSE(Object::IsValidClassID(id)) << id;
}

TEST_F(ObjectModelTest, DuplicateCallbackRegistrationIsReportedAndReplaces)
{
    LogCapture log;
    // The fixture has already registered callbacks for 5, so this reports the duplicate and still
    // takes the new entry.
    RegisterInitializeClassCallback(5, nullptr, &InitA, nullptr, nullptr);
    ASSERT_EQ(log.Messages(LogType_Error).size(), 1u);
    EXPECT_EQ(log.Messages(LogType_Error)[0], "ClassID: 5 is already registered. ClassID's have to be unique");

    // An entry with only a cleanup callback still counts as registered.
    RegisterInitializeClassCallback(300, nullptr, nullptr, nullptr, &CleanA);
    RegisterInitializeClassCallback(300, nullptr, &InitB, nullptr, nullptr);
    // Each of the two registrations for 300 adds an error to the first one: the ID was taken at
    // start-up, and the second call meets the entry that holds nothing but CleanA.
    EXPECT_EQ(log.Messages(LogType_Error).size(), 3u);

    s_CallbackOrder.clear();
    Object::CallInitializeClass();
    // InitA comes from 5 and InitB from 300, so the later entries did replace the earlier ones
    // despite the errors.
    EXPECT_EQ(s_CallbackOrder, (std::vector<int>{1, 2}));
}

TEST_F(ObjectModelTest, ClassCallbacksRunInAscendingClassIDAndCleanupDropsTheTable)
{
    ResetObjectModel();
    // The higher ID is registered first, so the order expected below can only come from the IDs
    // and not from the calls.
    RegisterInitializeClassCallback(250, &RegisterNothing, &InitB, nullptr, &CleanB);
    RegisterInitializeClassCallback(3, &RegisterNothing, &InitA, &PostA, &CleanA);
    s_CallbackOrder.clear();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Object::CleanupAllClasses();
    // Class 3 comes before 250 in cleanup too: the teardown runs in the same direction as the
    // start-up, not in reverse. Class 250 has no post-initialize callback and is passed over in
    // that phase.
    EXPECT_EQ(s_CallbackOrder, (std::vector<int>{1, 2, 11, 21, 22}));

    // The table is gone: nothing runs, and a new registration starts afresh.
    s_CallbackOrder.clear();
    Object::CallInitializeClass();
    Object::CleanupAllClasses();
    EXPECT_TRUE(s_CallbackOrder.empty());
    LogCapture log;
    RegisterInitializeClassCallback(3, &RegisterNothing, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

TEST_F(ObjectModelTest, MarkDeprecatedTouchesOnlyRegisteredClasses)
{
    DeprecatingObject::Deprecate(148);
    // No class has ID 7, so the call has no effect and must not create an entry.
    DeprecatingObject::Deprecate(7);
    EXPECT_TRUE(Object::IsClassIDDeprecated(148));
    EXPECT_FALSE(Object::IsClassIDDeprecated(147));
    EXPECT_FALSE(Object::IsClassIDDeprecated(7));
}

TEST_F(ObjectModelTest, ProduceConcreteClassesInEachMode)
{
    // An instance ID of 0 asks for a new one. New IDs are negative, which keeps them apart from
    // the positive ones given by callers. In this mode the function takes the creation lock
    // itself, so the caller must not hold it.
    Object* locked = Object::Produce(43, 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(locked, nullptr);
    EXPECT_LT(locked->GetInstanceID(), 0);
    EXPECT_EQ(locked->GetClassID(), CLASS_ID(Mesh));
    EXPECT_EQ(Object::IDToPointer(locked->GetInstanceID()), locked);

    LockObjectCreation();
    Object* held = Object::Produce(28, 0, kMemBaseObject, kObjectCreationCallerHoldsLock);
    // In this mode the lock must be held around the call. The object is registered at once whether
    // its ID is new or given.
    Object* heldWithID = Object::Produce(28, 400, kMemBaseObject, kObjectCreationCallerHoldsLock);
    UnlockObjectCreation();
    ASSERT_NE(held, nullptr);
    // New IDs go down in steps of 2, so the next object is 2 below the first.
    EXPECT_EQ(held->GetInstanceID(), locked->GetInstanceID() - 2);
    EXPECT_EQ(Object::IDToPointer(held->GetInstanceID()), held);
    EXPECT_EQ(Object::IDToPointer(400), heldWithID);
    EXPECT_EQ(heldWithID->GetClassID(), CLASS_ID(Texture2D));

    Object* given = Object::Produce(1, 1234, kMemBaseObject, kObjectCreationLocked);
    EXPECT_EQ(Object::IDToPointer(1234), given);

    // A deferred object with a given ID waits for its loading thread.
    Object* deferred = Object::Produce(1, 1236, kMemBaseObject, kObjectCreationDeferredRegistration);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->GetInstanceID(), 1236);
    EXPECT_EQ(deferred->GetClassID(), CLASS_ID(GameObject));
    EXPECT_EQ(Object::IDToPointer(1236), nullptr);
    // Without a given ID the deferred mode still allocates one under the lock.
    Object* deferredNoID = Object::Produce(1, 0, kMemBaseObject, kObjectCreationDeferredRegistration);
    EXPECT_EQ(Object::IDToPointer(deferredNoID->GetInstanceID()), deferredNoID);
    // This object was not entered under its ID and cannot be found by a lookup, so it is freed
    // here through its pointer.
    DestroyAndFreeObject(deferred);
}

TEST_F(ObjectModelTest, ProduceOfAbstractOrUnknownClassConsumesNoID)
{
    Object* before = Make(1);
    // Classes 130, 0 and 8 are abstract, 7 is unregistered, and 321 and -5 lie outside the range.
    // All give null.
    for (int classID : {130, 0, 8, 7, 321, -5})
        EXPECT_EQ(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked), nullptr) << classID;
    Object* after = Make(1);
    // A difference of exactly one step shows that the class is checked before an ID is taken: the
    // six failed calls left no gap.
    EXPECT_EQ(after->GetInstanceID(), before->GetInstanceID() - 2);
}
