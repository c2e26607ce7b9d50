#pragma once
// Object, the root of every engine object, with the class registry keyed by
// persisted class ID and the process-wide map from instance ID to object.
//
// Threading: classes register on the main thread during start-up; afterwards
// every registry query reads without a lock from any thread. The instance-ID
// map is written under the global object lock (LockObjectCreation) except by
// the NoLock operations, whose callers hold it; IDToPointer and the searches
// read it without a lock on the main thread. Events and the scripting link
// are main-thread only.
// Ownership: an object belongs to the object model from the moment it has an
// instance ID until one of the destruction functions (ObjectDestruction.h)
// takes it out; its memory is freed with the label kept in its flags word.
// Errors: class IDs and instance IDs come from files, so unknown ones yield
// null, "", -1 or false; nothing here aborts.
#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

struct MonoObject;

// Transfer kinds reached through VirtualRedirectTransfer; the template
// argument tells whether multi-byte values are byte-swapped.
class SafeBinaryRead;
class ProxyTransfer;
class RemapPPtrTransfer;
template<bool kSwap>
class StreamedBinaryRead;
template<bool kSwap>
class StreamedBinaryWrite;

// The kinds in virtual slot order; X(arg, Kind) is expanded once per kind, arg
// passed through. Adding a kind is one line here: Object, the serialize macros
// below and FixtureClass all expand this list.
#define VELKA_TRANSFER_KINDS(X, arg)  \
    X(arg, StreamedBinaryWrite<true>) \
    VELKA_NATIVE_TRANSFER_KINDS(X, arg)

// Every kind but the byte-swapping write, in the same order.
#define VELKA_NATIVE_TRANSFER_KINDS(X, arg) \
    X(arg, SafeBinaryRead)                  \
    X(arg, StreamedBinaryRead<true>)        \
    X(arg, ProxyTransfer)                   \
    X(arg, RemapPPtrTransfer)               \
    X(arg, StreamedBinaryRead<false>)       \
    X(arg, StreamedBinaryWrite<false>)

class InstanceIdToObjectPtrHashMap;

enum ObjectCreationMode : int
{
    kObjectCreationLocked = 0,               // entered in the map under the object lock
    kObjectCreationDeferredRegistration = 1, // a given instance ID is not entered; a loading thread does it later
    kObjectCreationCallerHoldsLock = 2,      // entered without locking; the caller holds the lock
};

// Bits of the mode handed to AwakeFromLoad: 1 read from a file, 2 read on a
// loading thread, 4 created from code. 0 is the plain wake-up.
enum AwakeFromLoadMode : int
{
    kDefaultAwakeFromLoad = 0,
};

template<class T>
using ObjectArray = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemDynamicArray, 16>>;

class Object
{
public:
    using FactoryFunction = Object*(MemLabelId label, ObjectCreationMode mode);
    using EventCallback = void (*)(void* userData, Object* sender, int eventCode);
    struct EventEntry; // one listener; private to the object model

    struct RTTI
    {
        RTTI* base;               // null for Object and for a class whose base had no record
        FactoryFunction* factory; // null for Object; returns null for abstract classes
        ClassIDType classID;
        const char* className;
        int size;
        bool isAbstract;
        bool isSealed;
        bool isDeprecated;
    };

    Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations, in slot order. Object's own do nothing (or answer
    // "", false, 0); the transfer overloads read and write nothing.
    virtual ~Object();
    virtual void MainThreadCleanup();
    virtual void AwakeFromLoad(AwakeFromLoadMode mode);
    virtual void AwakeFromLoadThreaded();
    virtual void CheckConsistency();
    virtual void Reset();
    virtual void SmartReset();
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual bool ShouldIgnoreInGarbageDependencyTracking();
    virtual void SetHideFlags(int flags);
    virtual int GetRuntimeMemorySize() const;
    virtual ClassIDType GetClassIDVirtualInternal() const;
    virtual void SetCachedScriptingObject(MonoObject* object);
    virtual bool GetNeedsPerObjectTypeTree() const;
#define VELKA_DECLARE_OBJECT_REDIRECT(unused, Kind) virtual void VirtualRedirectTransfer(Kind& transfer);
    VELKA_TRANSFER_KINDS(VELKA_DECLARE_OBJECT_REDIRECT, )
#undef VELKA_DECLARE_OBJECT_REDIRECT

    // Object has no serialized fields.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    // Identity and flags word.
    int GetInstanceID() const { return m_InstanceID; }
    bool IsInstanceIDCreated() const { return m_InstanceID != 0; }
    ClassIDType GetClassID() const { return static_cast<ClassIDType>(Bits() >> kClassIDShift); }
    MemLabelId GetMemoryLabel() const { return MemLabelId::FromValue(Bits() & kMemLabelMask); }
    MemLabelIdentifier GetMemoryLabelIdentifier() const { return static_cast<MemLabelIdentifier>(Bits() & kMemLabelMask); }
    int GetTemporaryFlags() const { return (Bits() >> kTemporaryShift) & 1; }
    void SetTemporaryFlags(int flags) { SetBits(1u << kTemporaryShift, uint32_t(flags) << kTemporaryShift); }
    int GetHideFlags() const { return (Bits() >> kHideFlagsShift) & kHideFlagsMask; }
    void SetHideFlagsObjectOnly(int flags);
    bool TestHideFlag(int mask) const { return (GetHideFlags() & (mask & 63)) == (mask & 63); }
    bool TestHideFlagAny(int mask) const { return (GetHideFlags() & (mask & 63)) != 0; }
    bool IsPersistent() const { return (Bits() >> kPersistentShift) & 1; }
    bool IsDerivedFrom(int baseClassID) const { return IsDerivedFromClassID(GetClassID(), baseClassID); }
    const char* GetClassName() const { return ClassIDToString(GetClassID()); }
    void SetNameCpp(const VelkaStr& name) { SetName(name.c_str()); }

    // Class statics of Object itself.
    static constexpr ClassIDType GetClassIDStatic() { return CLASS_ID(Object); }
    static const char* GetClassStringStatic() { return "Object"; }
    static const char* GetTypeString() { return "Object"; }
    static const char* GetPPtrTypeString() { return "PPtr<Object>"; }
    static constexpr bool IsAbstract() { return true; }
    static constexpr bool IsSealedClass() { return false; }

    // Registration (main thread, start-up).
    static void RegisterClass();
    static void RegisterClass(ClassIDType classID, ClassIDType baseClassID, const char* name, int size, FactoryFunction* factory,
                              bool isAbstract, bool isSealed);
    static void InitializeAllClasses();
    static void CallInitializeClass();
    static void CallPostInitializeClass();
    static void CleanupAllClasses();

    // Creation of the registry containers and the object map, and their
    // release; run from the init/cleanup registry at order 0.
    static void StaticInitializeRegistry();
    static void StaticCleanupRegistry();

    // Queries (any thread once start-up is over).
    static RTTI* ClassIDToRTTI(int classID);
    static const char* ClassIDToString(int classID);
    static int StringToClassID(const char* name);
    static int StringToClassID(const VelkaStr& name) { return StringToClassID(name.c_str()); }
    static int StringToClassIDCaseInsensitive(const VelkaStr& name);
    static int GetSuperClassID(int classID);
    static bool IsClassIDSealed(int classID);
    static bool IsClassIDDeprecated(int classID);
    static bool IsValidClassID(int classID) { return classID >= 0 && uint32_t(classID) < ms_MaxClassID; }
    // Class IDs come from files: IDs outside the matrix derive from nothing.
    static bool IsDerivedFromClassID(int classID, int baseClassID)
    {
        const uint32_t max = ms_MaxClassID;
        if (uint32_t(classID) >= max || uint32_t(baseClassID) >= max)
            return false;
        const uint32_t bit = uint32_t(classID) * max + uint32_t(baseClassID);
        return (ms_IsDerivedFromBitMap[bit >> 5] >> (bit & 31)) & 1;
    }
    static void FindAllDerivedClasses(int baseClassID, ObjectArray<ClassIDType>& output, bool onlyNonAbstract);

    // Creation.
    static Object* Produce(int classID, int instanceID, MemLabelId label, ObjectCreationMode mode);
    static Object* CalculateCachedClassID(Object* object);

    // Instance IDs and the object map.
    static Object* AllocateAndAssignInstanceID(Object* object);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    static void DoneLoadingManagers();
    static Object* IDToPointer(int instanceID);
    static Object* IDToPointerNoThreadCheck(int instanceID) { return IDToPointer(instanceID); }
    static Object* IDToPointerThreadSafe(int instanceID);
    static void StaticInitialize();
    static void StaticDestroy();
    static InstanceIdToObjectPtrHashMap* GetIDToPointerMapInternal() { return ms_IDToPointer; }

    // Searches over the live objects (main thread, no lock).
    static void FindObjectsOfType(int classID, ObjectArray<Object*>& output, bool sortByInstanceID = false);
    static void FindInstanceIDsOfType(int classID, ObjectArray<int>& output, bool sortByInstanceID = false);
    // The class-ID list ends with -1.
    static void FindObjectsOfTypes(ObjectArray<Object*>& output, int classID, ...);
    static void FindInstanceIDsOfTypes(ObjectArray<int>& output, int classID, ...);
    static bool FindAnyObjectOfType(int classID);
    static int GetLoadedObjectCount();
    static void CheckInstanceIDsLoaded(int* instanceIDs, int count);

    // Events (main thread). Listeners are called newest first; a listener may
    // remove any listener, itself included, while an event is being raised.
    void AddEvent(EventCallback callback, void* userData);
    void RemoveEvent(EventCallback callback, void* userData);
    bool HasEvent(EventCallback callback, void* userData) const;
    void InvokeEvent(int eventCode);

    // Scripting link (main thread).
    MonoObject* GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uint32_t GetGCHandle() const { return m_MonoReference; }
    void SetupWeakHandle();
    bool RevertWeakHandle();


    static uint32_t ms_MaxClassID;
    static uint32_t* ms_IsDerivedFromBitMap;
    static InstanceIdToObjectPtrHashMap* ms_IDToPointer;

protected:
    static void MarkDeprecated(int classID);

private:
    friend class SerializedFile;
    friend class PersistentManager;
    friend class Remapper;
    friend struct ObjectTestAccess;
    friend void PrepareObjectForDeletion(Object* object);

    static constexpr uint32_t kMemLabelMask = 0xFFF;
    static constexpr int kInvokingEventsShift = 12;
    static constexpr int kTemporaryShift = 13;
    static constexpr int kHideFlagsShift = 14;
    static constexpr int kHideFlagsMask = 0x3F;
    static constexpr int kPersistentShift = 20;
    static constexpr int kClassIDShift = 21;

    void SetIsPersistent(bool persistent) { SetBits(1u << kPersistentShift, uint32_t(persistent) << kPersistentShift); }
    void SetCachedClassID(ClassIDType classID) { SetBits(~((1u << kClassIDShift) - 1), uint32_t(classID) << kClassIDShift); }
    // Any thread reads the word (a loading thread asks the class of an object
    // it looked up) while the main thread changes the flags beside the class
    // ID, so it is atomic; each change is one exchange of the whole word.
    uint32_t Bits() const { return m_Bits.load(std::memory_order_relaxed); }
    void SetBits(uint32_t mask, uint32_t value)
    {
        uint32_t old = m_Bits.load(std::memory_order_relaxed);
        while (!m_Bits.compare_exchange_weak(old, (old & ~mask) | (value & mask), std::memory_order_relaxed))
        {
        }
    }
    static void InsertObjectInMap(Object* object);
    void FreeAllEvents();
    void SweepRemovedEvents();

    int32_t m_InstanceID;
    std::atomic<uint32_t> m_Bits;
    EventEntry* m_EventIndex;
    uint32_t m_MonoReference;
    MonoObject* m_CachedScriptingObject;
};

// Stores the four per-class callbacks at the class ID; each may be null.
using ClassCallback = void (*)();
void RegisterInitializeClassCallback(int classID, ClassCallback registerClass, ClassCallback initClass, ClassCallback postInitClass,
                                     ClassCallback cleanupClass);

// The global object lock: taken after the persistent manager's locks.
void LockObjectCreation();
void UnlockObjectCreation();

// Immediate destruction is refused while this is set (physics and animation
// callbacks set it around script calls).
void SetDisableImmediateDestruction(bool disable);
bool GetDisableImmediateDestruction();

// Chooses the factory body: abstract classes produce nothing.
template<class T, bool kAbstract = T::IsAbstract()>
struct ObjectProducer
{
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(T), label, false, 16, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(label, mode);
    }
};

template<class T>
struct ObjectProducer<T, true>
{
    static Object* Produce(MemLabelId, ObjectCreationMode) { return nullptr; }
};

// In the body of every registered class. Its ID, name and flags come from
// the class table; the base named here must be the table's.
#define REGISTER_DERIVED_CLASS(Name, BaseName)                                           \
public:                                                                                  \
    using Super = BaseName;                                                              \
    static constexpr ClassIDType GetClassIDStatic() { return CLASS_ID(Name); }           \
    static const char* GetClassStringStatic() { return #Name; }                          \
    static const char* GetTypeString() { return #Name; }                                 \
    static const char* GetPPtrTypeString() { return "PPtr<" #Name ">"; }                 \
    static constexpr bool IsAbstract() { return ClassTableIsAbstract(CLASS_ID(Name)); }  \
    static constexpr bool IsSealedClass() { return ClassTableIsSealed(CLASS_ID(Name)); } \
    static Object* PRODUCE(MemLabelId label, ObjectCreationMode mode);                   \
    static void RegisterClass();                                                         \
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(Name); }    \
    static_assert(ClassTableBase(CLASS_ID(Name)) == CLASS_ID(BaseName), "base differs from the class table");

// In the class's .cpp: the factory, RegisterClass and the registration thunk
// RegisterClass_<Name>() that RegisterAllClasses or a module calls.
#define IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Name, initClass, postInitClass, cleanupClass)                                          \
    Object* Name::PRODUCE(MemLabelId label, ObjectCreationMode mode) { return ObjectProducer<Name>::Produce(label, mode); }            \
    void Name::RegisterClass()                                                                                                         \
    {                                                                                                                                  \
        if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == nullptr)                                                               \
            Super::RegisterClass();                                                                                                    \
        Object::RegisterClass(CLASS_ID(Name), Super::GetClassIDStatic(), #Name, int(sizeof(Name)), &Name::PRODUCE, Name::IsAbstract(), \
                              Name::IsSealedClass());                                                                                  \
    }                                                                                                                                  \
    void RegisterClass_##Name()                                                                                                        \
    {                                                                                                                                  \
        RegisterInitializeClassCallback(CLASS_ID(Name), &Name::RegisterClass, initClass, postInitClass, cleanupClass);                 \
    }

#define IMPLEMENT_REGISTER_CLASS(Name) IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Name, nullptr, nullptr, nullptr)

// Serialization: DECLARE_OBJECT_SERIALIZE() in the class body declares the
// Transfer template and one redirect per transfer kind; the class's .cpp,
// which includes the transfer headers, defines them with
// IMPLEMENT_OBJECT_SERIALIZE(Name). A class that gives one kind a redirect of
// its own (one that opens its root node itself, say) defines that one by hand
// and the others with IMPLEMENT_OBJECT_SERIALIZE_KIND; a new kind then fails
// to link until the class defines it too (see ObjectSerialization.h).
#define DECLARE_OBJECT_SERIALIZE_KIND(unused, Kind) void VirtualRedirectTransfer(Kind& transfer) override;

#define DECLARE_OBJECT_SERIALIZE()             \
public:                                        \
    template<class TransferFunction>           \
    void Transfer(TransferFunction& transfer); \
    VELKA_TRANSFER_KINDS(DECLARE_OBJECT_SERIALIZE_KIND, )

// Each kind's Transfer is also instantiated explicitly: tests and other
// libraries call it directly, and with optimisation the redirect alone may
// inline it away and leave no out-of-line copy to link against.
#define IMPLEMENT_OBJECT_SERIALIZE_KIND(Name, Kind)                            \
    void Name::VirtualRedirectTransfer(Kind& transfer) { Transfer(transfer); } \
    template void Name::Transfer(Kind& transfer);

#define IMPLEMENT_OBJECT_SERIALIZE(Name) VELKA_TRANSFER_KINDS(IMPLEMENT_OBJECT_SERIALIZE_KIND, Name)

// For classes that are never stored byte-swapped: that write is a no-op, so
// their Transfer need not compile for it.
#define IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(Name)        \
    void Name::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {} \
    VELKA_NATIVE_TRANSFER_KINDS(IMPLEMENT_OBJECT_SERIALIZE_KIND, Name)
