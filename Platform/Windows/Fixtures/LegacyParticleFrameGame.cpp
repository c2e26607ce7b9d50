/*
 * Sets up an orthographic camera and an object with a legacy particle emitter, its renderer and a
 * script, plus the shader and material the particles are drawn with. The renderer points to the
 * material and the material to the shader, both by local ID, since these assets exist only as
 * records in the description. Camera, emitter and renderer are live objects that are reset,
 * filled, written and deleted in turn; the behaviour is a stored record without field values.
 */
#include "Platform/Windows/Fixtures/LegacyParticleFrameGame.h"

#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace legacyparticleframegame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kFrameShowScript = 4934;
constexpr SInt64 kFrameShader = 9730;
constexpr SInt64 kFrameMaterial = 9731;
constexpr SInt64 kFrameCameraObject = 9740;
constexpr SInt64 kFrameParticlesObject = 9750;
// 5 is the built-in MainCamera tag.
constexpr UInt16 kFrameMainCameraTag = 5;

// The vertex colour, opaque.
std::string VertexColorShaderText()
{
    // The string carries its own quotation marks because it is pasted unchanged into both
    // SubProgram blocks, where the program text must be quoted. The #ifdefs let one text serve
    // both stages.
    const std::string glsl = "\"!!GL3x\n"
                             "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\n"
                             "out vec4 v_Color;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_Color = in_COLOR0; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nin vec4 v_Color;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = vec4(v_Color.rgb, 1.0); }\n#endif\n\"";
    // Binding the colour channel is what brings the particle's colour to in_COLOR0. With depth
    // testing, depth writes and blending all out of play, a later particle simply overwrites an
    // earlier one.
    return "Shader \"Test/LegacyParticles\" { SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off ZWrite Off ZTest Always "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"color\" Color "
           "Matrix 0 [glstate_matrix_mvp] " +
           glsl + " } } Program \"fp\" { SubProgram \"glcore \" { " + glsl + " } } } } Fallback Off }";
}
} // namespace legacyparticleframegame

std::vector<int64_t> LegacyParticleFrameGameScriptIDs() { return {legacyparticleframegame::kFrameShowScript}; }

void AddLegacyParticleFrameGame(SceneFileFixture& fixture)
{
    using namespace legacyparticleframegame;
    SerializedFileDescription& description = fixture.Description();
    AddShaderAssets(description, {{kFrameShader, VertexColorShaderText(), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = kFrameMaterial;
    material.name = "LegacyParticles";
    material.shaderLocalID = kFrameShader;
    AddMaterialAssets(description, {material});
    AddMonoScriptToDescription(description, kFrameShowScript, GameAssemblyScript("Demo", "LegacyParticleShow"));

    // With no rotation given, the camera looks along +z from ten units back, straight at the
    // particles' object in the origin.
    AddGameObjectWithTransform(fixture, kFrameCameraObject, "Main Camera", {{CLASS_ID(Camera), kFrameCameraObject + 2}},
                               kFrameMainCameraTag, Vector3f(0, 0, -10));
    Camera* camera = ProduceObjectToWrite<Camera>(CLASS_ID(Camera));
    // Reset has to come before the setters, as it would put the defaults back over them.
    camera->Reset();
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetRenderingPath(1); // forward
    // Without perspective a particle's size on screen does not depend on its depth. The
    // orthographic size is half the visible height, so the view is 2 * kOrthoSize units tall.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(LegacyParticleFrameGame::kOrthoSize);
    AddOwnedComponentAndDelete(fixture, kFrameCameraObject + 2, *camera, kFrameCameraObject);

    // 15 is the class ID of EllipsoidParticleEmitter and 26 that of ParticleRenderer. The emitter,
    // renderer and behaviour must be written below under these same IDs, 9752 to 9754.
    AddGameObjectWithTransform(fixture, kFrameParticlesObject, "LegacyParticles",
                               {{15, kFrameParticlesObject + 2}, {26, kFrameParticlesObject + 3}, {114, kFrameParticlesObject + 4}}, 0,
                               Vector3f(0, 0, 0));
    EllipsoidParticleEmitter& emitter = ProduceResetObjectToWrite<EllipsoidParticleEmitter>();
    // With emission off the emitter makes no particles by itself; they appear only when a script
    // asks for them.
    emitter.SetEmit(false);
    emitter.maxSize = LegacyParticleFrameGame::kSize;
    AddOwnedComponentAndDelete(fixture, kFrameParticlesObject + 2, emitter, kFrameParticlesObject);
    ParticleRenderer& renderer = ProduceResetObjectToWrite<ParticleRenderer>();
    // The slot has to exist before a material can be put at index 0.
    renderer.SetMaterialCount(1);
    // There is no live Material to point to, so the pointer is made from the local ID the material
    // was stored under.
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kFrameMaterial)), 0);
    AddOwnedComponentAndDelete(fixture, kFrameParticlesObject + 3, renderer, kFrameParticlesObject);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kFrameParticlesObject + 4;
    behaviour.gameObject = kFrameParticlesObject;
    behaviour.script = kFrameShowScript;
    // This script gets no stored values, so the plain call does and no script type number is
    // needed.
    AddMonoBehaviourToDescription(description, behaviour);
}
