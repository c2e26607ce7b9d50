#pragma once
// The physics manager's scene and its fixed step: the CPU dispatcher that
// runs the layer's tasks as high-priority jobs of the engine job queue, and
// one step with the main thread running queued jobs itself until the step's
// completion task has run, so a step finishes with no worker threads too.
// Threading: CreatePhysicsScene and StepPhysicsScene on the main thread;
// the dispatcher's jobs on any worker.
// Errors: without the layer no scene is made; a refused step is skipped.
namespace physx
{
class PxScene;
class PxCpuDispatcher;
} // namespace physx


physx::PxCpuDispatcher& GetPhysicsCpuDispatcher();
// Gravity (0, -9.81, 0), the engine's dispatcher, continuous detection and,
// when asked, adaptive force. Null without the layer.
physx::PxScene* CreatePhysicsScene(bool adaptiveForce);
// Simulates dt, helping the job queue, then fetches the results; false
// when the layer refused the step. The main and the cloth scene each have
// their own completion task.
bool StepPhysicsScene(physx::PxScene& scene, float dt);
// The physics manager's scene, made when the manager class starts the layer.
physx::PxScene* GetMainPhysicsScene();
// Releases the cloth scene, then the main scene.
void ReleaseMainPhysicsScene();
// The cloth scene goes with the old main scene.
void RecreateMainPhysicsScene(bool adaptiveForce);
// The cloth scene, or null while no cloth asked for it.
physx::PxScene* GetClothPhysicsScene();
// The cloth scene, made on first call with the engine's dispatcher, the
// extensions' default filter shader and the given gravity; null without the
// layer.
physx::PxScene* GetOrCreateClothPhysicsScene(float gravityX, float gravityY, float gravityZ);
// Waits for a running cloth step, then releases the scene.
void ReleaseClothPhysicsScene();
