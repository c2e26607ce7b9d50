#pragma once
// The physics layer's process-wide objects: foundation (allocator under
// kMemPhysics with 16-byte alignment, errors into the log), physics object
// with the tolerance scale (length 1, mass 1000, speed 10), extensions and
// cooking. Start fails softly: "Couldn't load physics" and the engine runs
// without physics (every accessor answers null).
// Threading: start and stop on the main thread; the callbacks run on any
// thread and forward to thread-safe engine services.
namespace physx
{
class PxFoundation;
class PxPhysics;
class PxCooking;
class PxMaterial;
} // namespace physx

// True when the physics object exists afterwards; a second start changes nothing.
bool StartPhysicsSDK();
// Releases what StartPhysicsSDK made; everything made from them must be gone.
void StopPhysicsSDK();
physx::PxPhysics* GetPhysicsSDK();
physx::PxCooking* GetPhysicsCooking();
// The layer's first material, the one of colliders without a material:
// made with static and dynamic friction 1 and restitution 0.01 when none
// exists. Null without the layer.
physx::PxMaterial* GetDefaultSDKMaterial();
// The log line an error code of the layer gives: code 1 as a plain line,
// codes 2 and 128 dropped, every other as an error with the layer's file
// and line. Exposed for the tests.
void ReportPhysicsLayerError(int code, const char* message, const char* file, int line);
