/*
 * Brings the PhysX layer up and down and keeps its process-wide objects. StartPhysicsSDK creates
 * foundation, physics, extensions and cooking in that order, since each needs an earlier one, and
 * StopPhysicsSDK releases them in reverse. The getters hand out the stored pointers, which are
 * null before a start and after a stop. PhysX allocates and reports through the two callbacks
 * given to the foundation.
 */
#include "Runtime/Physics/PhysicsSDK.h"

#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Physics/EngineMaterials.h"

namespace
{
class PhysicsAllocator final : public physx::PxAllocatorCallback
{
public:
    // PhysX requires 16-byte aligned blocks from its allocator.
    void* allocate(size_t size, const char*, const char*, int) override { return VELKA_MALLOC_ALIGNED(kMemPhysics, size, 16); }
    void deallocate(void* ptr) override { VELKA_FREE(kMemPhysics, ptr); }
};

class PhysicsErrorCallback final : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override
    {
        ReportPhysicsLayerError(int(code), message, file, line);
    }
};

// The foundation keeps references to both callbacks, so they are statics that outlive it.
PhysicsAllocator s_Allocator;
PhysicsErrorCallback s_ErrorCallback;
physx::PxFoundation* s_Foundation = nullptr;
physx::PxPhysics* s_Physics = nullptr;
physx::PxCooking* s_Cooking = nullptr;
bool s_Extensions = false;
physx::PxMaterial* s_DefaultMaterial = nullptr;

constexpr int kLoadFailureMode = kError | kSevereError | kFatalMarker;
} // namespace

void ReportPhysicsLayerError(int code, const char* message, const char* file, int line)
{
    // Warnings are dropped, debug info goes to the log, and every other code is logged as an error
    // at the place PhysX names.
    if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING)
        return;
    if (code == physx::PxErrorCode::eDEBUG_INFO)
    {
        DebugStringToFile(message, 0, __FILE__, __LINE__, kLog);
        return;
    }
    DebugStringToFile(message, 0, file != nullptr ? file : "", line, kError);
}

bool StartPhysicsSDK()
{
    // A repeated start succeeds without creating anything twice.
    if (s_Physics != nullptr)
        return true;
    s_Foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, s_Allocator, s_ErrorCallback);
    if (s_Foundation == nullptr)
    {
        DebugStringToFile("Couldn't load physics", 0, __FILE__, __LINE__, kLoadFailureMode);
        return false;
    }
    physx::PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_Physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *s_Foundation, scale, false, nullptr);
    if (s_Physics == nullptr)
    {
        DebugStringToFile("Couldn't load physics", 0, __FILE__, __LINE__, kLoadFailureMode);
        return false;
    }
    physx::PxRegisterArticulations(*s_Physics);
    physx::PxRegisterHeightFields(*s_Physics);
    physx::PxRegisterCloth(*s_Physics);
    physx::PxRegisterParticles(*s_Physics);
    s_Extensions = physx::PxInitExtensions(*s_Physics);
    // Failed extensions are logged but do not fail the start; the flag makes StopPhysicsSDK skip
    // the matching close.
    if (!s_Extensions)
        DebugStringToFile("PxInitExtensions failed!", 0, __FILE__, __LINE__, kLoadFailureMode);
    physx::PxCookingParams params(scale);
    // Both values follow the length scale: at 1.0 they are 0.025 and 0.06, the second scaling with
    // the square because it is an area.
    params.skinWidth = 0.025f * scale.length;
    params.areaTestEpsilon = 0.06f * scale.length * scale.length;
    params.meshSizePerformanceTradeOff = 0.55f;
    s_Cooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *s_Foundation, params);
    return true;
}

void StopPhysicsSDK()
{
    // Runs first, while the physics object that owns the materials still exists.
    ForgetLayerMaterials();
    // The default material made here goes with the layer.
    if (s_DefaultMaterial != nullptr)
        s_DefaultMaterial->release();
    s_DefaultMaterial = nullptr;
    if (s_Cooking != nullptr)
        s_Cooking->release();
    s_Cooking = nullptr;
    if (s_Extensions)
        physx::PxCloseExtensions();
    s_Extensions = false;
    if (s_Physics != nullptr)
        s_Physics->release();
    s_Physics = nullptr;
    if (s_Foundation != nullptr)
        s_Foundation->release();
    s_Foundation = nullptr;
}

physx::PxPhysics* GetPhysicsSDK() { return s_Physics; }
physx::PxCooking* GetPhysicsCooking() { return s_Cooking; }

physx::PxMaterial* GetDefaultSDKMaterial()
{
    if (s_Physics == nullptr)
        return nullptr;
    physx::PxMaterial* first = nullptr;
    // Takes the SDK's first material if there is one. Only otherwise is one made, with both
    // frictions 1 and restitution 0.01, and kept for StopPhysicsSDK to release.
    if (s_Physics->getMaterials(&first, 1, 0) == 1)
        return first;
    s_DefaultMaterial = s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    return s_DefaultMaterial;
}
