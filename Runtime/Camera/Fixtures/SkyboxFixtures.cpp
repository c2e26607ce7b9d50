/*
 * Stores seeded skyboxes in a file description and composes sky shader sources as text. A shader
 * is built from the inside out: Flat turns a colour into a GLSL expression, SkyPass wraps an
 * expression into a pass and SkyShader wraps the passes. FixtureSkyGradientColor computes on the
 * CPU what the gradient shader outputs, which gives an expected value for a drawn direction.
 */
#include "Runtime/Camera/Fixtures/SkyboxFixtures.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// The order matters: passes take their colours by index.
const ColorRGBAf kFixtureSkyFaceColors[6] = {
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
};

void FillFixtureSkybox(Skybox& skybox, int seed)
{
    skybox.Reset();
    // Seed 4 names local ID 84 of file 1; seed 0 stores no material.
    skybox.SetMaterialInstanceID(seed == 0 ? 0 : FixtureReference(1, 80 + seed));
}

void AddFixtureSkybox(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* skybox = static_cast<Skybox*>(Object::Produce(CLASS_ID(Skybox), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(skybox);
    FillFixtureSkybox(*skybox, seed);
    AddObjectToDescription(description, *skybox, localID);
    DeleteObjectUnlocked(skybox);
}

ColorRGBAf FixtureSkyGradientColor(const Vector3f& d)
{
    // The direction may have any length but zero, which would divide by zero. (0, 0, 2) gives
    // (0.5, 0.5, 1).
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return ColorRGBAf(0.5f + 0.5f * d.x / length, 0.5f + 0.5f * d.y / length, 0.5f + 0.5f * d.z / length, 1.0f);
}

namespace
{
// One sky pass: the position through the model-view-projection, the
// texture coordinate (the sky direction on the sphere) to the fragment.
std::string SkyPass(const std::string& tags, const std::string& colour)
{
    // One source serves both stages, told apart by VERTEX and FRAGMENT. The colour is pasted in as
    // an expression, so it may use dir.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\n"
                             "in vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec3 dir;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; dir = in_TEXCOORD0.xyz; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nin vec3 dir;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = " +
                             colour + "; }\n#endif\n\"";
    // An empty argument leaves the LightMode tag out altogether.
    const std::string tagText = tags.empty() ? "" : "Tags { \"LightMode\"=\"" + tags + "\" } ";
    return "Pass { " + tagText +
           "ZWrite Off Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 "
           "Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { " + text + " } } } ";
}

std::string Flat(const ColorRGBAf& c)
{
    // Components from 0 to 1 take 44 characters and the terminator; a longer text would be cut
    // off, not overrun the buffer.
    char text[96];
    std::snprintf(text, sizeof(text), "vec4(%.6f, %.6f, %.6f, %.6f)", double(c.r), double(c.g), double(c.b), double(c.a));
    return text;
}

std::string SkyShader(const char* name, const std::string& passes)
{
    return std::string("Shader \"") + name + "\" { SubShader { Tags { \"Queue\"=\"Background\" } " + passes + "} }";
}
} // namespace

std::string FixtureSkyFaceColorShaderText()
{
    std::string passes;
    for (const ColorRGBAf& c : kFixtureSkyFaceColors)
        passes += SkyPass("", Flat(c));
    return SkyShader("Test/Sky Faces", passes);
}

std::string FixtureSkyFlatShaderText(const char* name, const ColorRGBAf& color) { return SkyShader(name, SkyPass("", Flat(color))); }

// The direction is normalized per fragment because interpolation between vertices shortens it.
std::string FixtureSkyGradientShaderText() { return SkyShader("Test/Sky Gradient", SkyPass("", "vec4(0.5 + 0.5 * normalize(dir), 1.0)")); }

std::string FixtureSkyFaceColorForwardBaseShaderText()
{
    std::string passes;
    // Just the last of the six passes is tagged ForwardBase.
    for (int i = 0; i < 6; ++i)
        passes += SkyPass(i == 5 ? "ForwardBase" : "", Flat(kFixtureSkyFaceColors[i]));
    return SkyShader("Test/Sky Faces Lit", passes);
}

std::string FixtureSkyPassCountShaderText(int count, int skippedIndex)
{
    std::string passes;
    // The skipped pass still uses up its index: count 5 with skippedIndex 2 gives colours 0, 1,
    // skipped, 3, 4. An index outside the range, such as -1, tags no pass. Beyond six passes the
    // colours start again.
    for (int i = 0; i < count; ++i)
        passes +=
            i == skippedIndex ? SkyPass("ShadowCaster", Flat(kFixtureSkySkippedColor)) : SkyPass("", Flat(kFixtureSkyFaceColors[i % 6]));
    // The name depends on the count alone, so texts that differ just in skippedIndex share it.
    return SkyShader(count == 5 ? "Test/Sky Five" : "Test/Sky Passes", passes);
}
