// VelkaEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer on the
// real runtime: the clamps of the setters, the particle array in degrees
// and colour floats with its limit and message, script emission, the five
// animation colours and the renderer's sheet, and destroyed receivers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "TestSupport/LogCapture.h"

namespace legacyparticlebindingstest
{
// Returns the wrapper already bound to the object or binds a new one by class name. It needs a
// live native object, so wrappers have to be fetched before anything is destroyed.
MonoObject* WrapperOf(Object& object, const char* className)
{
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

// Borrowed pointers to three components of one game object. They are null until Start fills them
// and dangle once that object is destroyed.
struct LegacyObject
{
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
};

// Brings up the scene, the runtime and one object with all three components. False means that the
// runtime or a component is missing, and the caller must then not touch the pointers.
bool Start(LegacyObject& out)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartScene({&RegisterSceneClasses, &RegisterParticlesLegacyModuleClasses});
    // The particle bindings are added to the registrations before the runtime starts, so that
    // their internal calls are there when the first probe runs.
    AddInternalCallRegistration(&RegisterParticlesLegacyBindings);
    if (!MonoTestRuntime::Start())
        return false;
    Velka::GameObject* go = CreateGameObject("Legacy", "Transform", nullptr);
    // One string collects the message of all three additions and is checked once after the last.
    VelkaStr error;
    out.emitter =
        static_cast<EllipsoidParticleEmitter*>(AddComponentWithRequirements(*go, CLASS_ID(EllipsoidParticleEmitter), nullptr, &error));
    out.animator = static_cast<ParticleAnimator*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleAnimator), nullptr, &error));
    out.renderer = static_cast<ParticleRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleRenderer), nullptr, &error));
    EXPECT_EQ(error, "");
    return out.emitter != nullptr && out.animator != nullptr && out.renderer != nullptr;
}
} // namespace legacyparticlebindingstest

// The probe's answer is one string with a field per value read back, and the native checks after
// it confirm that the component itself holds the values. The second probe reuses the emitter in
// the state the first one left.
TEST(LegacyParticleBindings, EmitterSettersClampAndTheParticleArrayConvertsAndIsLimited)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LegacyParticleBindings.EmitterSettersClampAndTheParticleArrayConvertsAndIsLimited");
    using namespace legacyparticlebindingstest;
    LegacyObject o;
    ASSERT_TRUE(Start(o));
    void* arguments[] = {WrapperOf(*o.emitter, "EllipsoidParticleEmitter")};
    LogCapture log;
    // Negative sizes, energies, emissions and random angular velocity are
    // stored as 0; the rest as given. 20000 particles keep 16250 with one
    // error; 180 degrees read back as such; colours are clamped to bytes.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LegacyParticleProbe", "Emitter", arguments),
              "0|2|0|4|0|6|0|-8|-0.5|2|6|7|False|True|False|False|16250|180|90|1|0|0.502|0|0|NullReferenceException");
    // The whole list is compared, so the assignment of 20000 particles must log once and not once
    // for each particle dropped.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"You are assigning more than 16250 particles"}));
    EXPECT_FALSE(o.emitter->IsEmitting());
    EXPECT_FALSE(o.emitter->GetEnabled());
    EXPECT_EQ(o.emitter->worldVelocity, Vector3f(1, 2, 3));

    // Colours are bytes natively, so a half comes back as 128 / 255 = 0.50196, shown as 0.502. The
    // last two fields show that script emission stops at the same 16250 as the array.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LegacyParticleProbe", "Emit", arguments), "1|3|2|180|1|0.502|0|16250|16250");
    EXPECT_FLOAT_EQ(o.emitter->GetParticles()[0].energy, 1.0f);
    FinishNewTestProcess();
}

TEST(LegacyParticleBindings, AnimatorColoursRendererSheetAndDestroyedReceivers)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("LegacyParticleBindings.AnimatorColoursRendererSheetAndDestroyedReceivers");
    using namespace legacyparticlebindingstest;
    LegacyObject o;
    ASSERT_TRUE(Start(o));
    // Kept for the end of the test, where the same wrapper is passed again after the component is
    // gone.
    void* animatorArgs[] = {WrapperOf(*o.animator, "ParticleAnimator")};
    // A wrong length raises the engine's exception and keeps the colours.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LegacyParticleProbe", "Animator", animatorArgs),
              "False|1|1|-1|2|-9|0.5|True|5|1|0.2509804|1|0|VelkaException: Array needs to contain exactly 5 Colors for "
              "colorAnimation.|NullReferenceException");
    // Read after the refused array, so it also proves that the earlier colours survived. The
    // probe's 0.2509804 is a byte as well: 64 / 255.
    EXPECT_EQ(o.animator->colorAnimation[2], ColorRGBA32(128, 255, 0, 255));
    EXPECT_EQ(o.animator->GetDamping(), 0.5f);

    void* rendererArgs[] = {WrapperOf(*o.renderer, "ParticleRenderer")};
    // x tile 0 stores 1; the 2 x 2 sheet reads back as a copy; cycles -1 store 0.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LegacyParticleProbe", "Renderer", rendererArgs),
              "2|3|0.25|0.5|0.75|1|0|4|0.5|0.5|0.5|0|3|NullReferenceException");
    // The 2 x 2 grid gave the 4 frames seen in the probe's answer; the 3 that the script set
    // afterwards replaced them.
    EXPECT_EQ(o.renderer->GetUVFrames().size(), 3u);
    EXPECT_EQ(o.renderer->stretchParticles, 2);

    // All three wrappers are gathered while their components are alive, since looking one up reads
    // the native object.
    void* all[] = {WrapperOf(*o.emitter, "EllipsoidParticleEmitter"), animatorArgs[0], rendererArgs[0]};
    // The components share one game object, so destroying the emitter's owner takes the animator
    // and the renderer too. Each receiver must then raise on its own.
    DestroyObjectHighLevel(o.emitter->GetGameObjectPtr(), true);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("LegacyParticleProbe", "Destroyed", all),
              "NullReferenceException|NullReferenceException|NullReferenceException");
    FinishNewTestProcess();
}
