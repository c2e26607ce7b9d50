// The Direct3D 9 layer's fixed-function vertex processing: the transform,
// and with lighting on, the material sources, the global ambient and up to
// eight point, spot and directional lights with their attenuation, cone and
// specular highlight, in view space as Direct3D 9 computes them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <algorithm>

#include "External/D3D9/D3D9Internal.h"

namespace d3d9layer
{
namespace
{
// Picks the GLSL expression a material colour is read from. Any value but the two vertex colours
// falls through to the caller's uniform element, so D3DMCS_MATERIAL needs no case of its own.
const char* SourceName(uint32_t source, const char* material)
{
    switch (source)
    {
    case D3DMCS_COLOR1: return "a_Color";
    case D3DMCS_COLOR2: return "a_Specular";
    default: return material;
    }
}

// The view-space position of a point given as a row vector times a
// Direct3D matrix.
void TransformPoint(const D3DMATRIX& m, const D3DVECTOR& v, float out[3])
{
    // Row 3 is the translation and the input counts as having w = 1. The fourth column is not read
    // and nothing is divided by w, so the matrix must be affine. With an identity matrix whose
    // m[3][0] is 5, the point (1, 2, 3) becomes (6, 2, 3).
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c];
}

// Leaves out the translation row and rescales the result to length 1, because the shader takes
// cosines straight from dot products with it. Through an identity matrix (0, 0, 2) comes out as
// (0, 0, 1).
void TransformDirection(const D3DMATRIX& m, const D3DVECTOR& v, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A zero vector stays zero here, where dividing by its length would fill the uniform with NaN.
    if (length > 0.0f)
        for (int c = 0; c < 3; ++c)
            out[c] /= length;
}

// The inverse of the upper 3 x 3 of a matrix, row-major; the identity when
// it has none.
void Inverse3x3(const D3DMATRIX& a, float out[9])
{
    const float(*m)[4] = a.m;
    // These three are the cofactors of the first row. They give the determinant and then serve
    // again as the first column of the inverse.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float determinant = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // The limit is absolute, so very small scales count as singular too: a uniform scale of 1e-7
    // has determinant 1e-21 and gets the identity.
    if (std::fabs(determinant) < 1e-20f)
    {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(out, identity, sizeof(identity));
        return;
    }
    const float r = 1.0f / determinant;
    // Each entry is a cofactor with row and column swapped, times the reciprocal of the
    // determinant. For a diagonal of 2, 4, 5, c00 is 20 and the determinant 40, so out[0] is 0.5,
    // out[4] is 0.25 and out[8] is 0.2.
    out[0] = c00 * r;
    out[1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r;
    out[2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r;
    out[3] = c01 * r;
    out[4] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r;
    out[5] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r;
    out[6] = c02 * r;
    out[7] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r;
    out[8] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r;
}
} // namespace

const D3DLIGHT9& DefaultLight()
{
    // What LightEnable turns on for an index SetLight never filled.
    static const D3DLIGHT9 light = {
        D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
    return light;
}

// Builds the GLSL vertex shader for one key. Only choices held in the key shape the text;
// matrices, colours and light values are uniforms, so changing them needs no new source.
// VertexSourceForPixelShader edits the result, and depends on the version being the first line and
// the brace closing main being the last one in the text.
std::string VertexSource(const FixedFunctionKey& key)
{
    const LightingKey& l = key.lighting;
    std::string text = "#version 330 core\n"
                       "layout(location = 0) in vec4 a_Position;\n"
                       "layout(location = 1) in vec3 a_Normal;\n"
                       "layout(location = 2) in vec4 a_Color;\n"
                       "layout(location = 8) in vec4 a_Specular;\n"
                       "layout(location = 3) in vec4 a_TexCoord0;\n"
                       "layout(location = 4) in vec4 a_TexCoord1;\n"
                       "layout(location = 5) in vec4 a_TexCoord2;\n"
                       "layout(location = 6) in vec4 a_TexCoord3;\n"
                       "uniform mat4 u_Transform;\n"
                       "uniform vec2 u_PixelOffset;\n"
                       "out vec4 v_Color;\n"
                       "out vec4 v_Specular;\n"
                       "out vec4 v_Tex0;\n"
                       "out vec4 v_Tex1;\n";
    // The names must match the strings in FindLightingUniforms. The light arrays have eight
    // elements whatever the key says, and main reads only those of the lights in the key.
    if (l.enabled)
        text += "uniform mat4 u_WorldView;\n"
                "uniform mat3 u_NormalMatrix;\n"
                "uniform vec4 u_Material[4];\n" // diffuse, ambient, specular, emissive
                "uniform float u_Power;\n"
                "uniform vec4 u_GlobalAmbient;\n"
                "uniform vec3 u_LightPosition[8];\n"
                "uniform vec3 u_LightDirection[8];\n" // towards the light (directional), along the cone (spot)
                "uniform vec4 u_LightDiffuse[8];\n"
                "uniform vec4 u_LightSpecular[8];\n"
                "uniform vec4 u_LightAmbient[8];\n"
                "uniform vec4 u_LightAttenuation[8];\n" // range, a0, a1, a2
                "uniform vec3 u_LightSpot[8];\n";       // cos(theta / 2), cos(phi / 2), falloff
    // Direct3D clip depth runs from 0 to w and OpenGL's from -w to w, so 2z - w sends 0 to -w and
    // w to w. The pixel offset is multiplied by w so that, after the perspective divide, each
    // vertex moves by the same amount on screen. Negating y stores the rows top-down, which
    // SwapChain::Present undoes when it copies to the window.
    text += "void main()\n"
            "{\n"
            "    vec4 p = u_Transform * a_Position;\n"
            // Pixel centres at integer coordinates, rows top-down, depth 0..1.
            "    gl_Position = vec4(p.x + p.w * u_PixelOffset.x, -p.y + p.w * u_PixelOffset.y, 2.0 * p.z - p.w, p.w);\n";
    // Each stage reads the set its coordinate index names; sets past the
    // four a declaration can carry read as absent.
    for (int stage = 0; stage < 2; ++stage)
    {
        const uint32_t set = key.texCoordSets[stage];
        text += "    v_Tex" + std::to_string(stage) + " = " +
                (set < 4 ? "a_TexCoord" + std::to_string(set) : std::string("vec4(0.0, 0.0, 0.0, 1.0)")) + ";\n";
    }
    // With lighting off the vertex colours pass through unchanged. This path has to close main
    // itself, since it returns before the common ending.
    if (!l.enabled)
    {
        text += "    v_Color = a_Color;\n    v_Specular = a_Specular;\n}\n";
        return text;
    }
    auto add = [&text](std::initializer_list<const char*> parts) {
        for (const char* part : parts)
            text += part;
    };
    // The order of sources is diffuse, ambient, specular, emissive. FillLightingKey fills the key
    // in that order and ApplyLightingUniforms packs u_Material the same way, so the three must
    // change together.
    add({"    vec4 diffuseMaterial = ", SourceName(l.sources[0], "u_Material[0]"), ";\n", "    vec4 ambientMaterial = ",
         SourceName(l.sources[1], "u_Material[1]"), ";\n", "    vec4 specularMaterial = ", SourceName(l.sources[2], "u_Material[2]"), ";\n",
         "    vec4 emissiveMaterial = ", SourceName(l.sources[3], "u_Material[3]"), ";\n",
         "    vec3 P = (u_WorldView * a_Position).xyz;\n    vec3 N = u_NormalMatrix * a_Normal;\n"});
    // Without this the normal keeps the length the matrix gave it: a world-view scale of 2 halves
    // it, and with it the diffuse term. The dot test is there because normalize of a zero vector
    // is undefined.
    if (l.normalize)
        text += "    if (dot(N, N) > 0.0) N = normalize(N);\n";
    // V points from the vertex to the eye. The eye is the origin of view space, so the local
    // viewer uses -P; otherwise one constant direction serves every vertex, towards -z, as a
    // Direct3D view looks along +z.
    text +=
        l.localViewer ? "    vec3 V = dot(P, P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n" : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
    text += "    vec3 ambient = u_GlobalAmbient.rgb;\n"
            "    vec3 diffuse = vec3(0.0);\n"
            "    vec3 specular = vec3(0.0);\n";
    // Lights are packed from slot 0, so the first zero type ends the list. The loop is unrolled
    // into the text, one braced block per light, which lets each block declare L and factor anew.
    for (uint32_t i = 0; i < 8 && l.lightTypes[i] != 0; ++i)
    {
        char n[16];
        snprintf(n, sizeof(n), "[%u]", unsigned(i));
        add({"    {\n        vec3 L;\n        float factor = 1.0;\n"});
        // ApplyLightingUniforms has already negated this direction, so it points towards the light
        // and can be used as L directly. Range and attenuation do not apply, and factor stays 1.
        if (l.lightTypes[i] == D3DLIGHT_DIRECTIONAL)
            add({"        L = u_LightDirection", n, ";\n"});
        else
        {
            // The vector a holds range and then the constant, linear and quadratic terms. With
            // terms 1, 0 and 0.25 at distance 2 the denominator is 2 and the factor 0.5. Beyond
            // the range the light gives nothing, and a denominator of zero counts as no
            // attenuation. A vertex exactly at the light gets a fixed L in place of a division by
            // zero.
            add({"        vec3 toLight = u_LightPosition", n, " - P;\n",
                 "        float d = length(toLight);\n"
                 "        L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, -1.0);\n"
                 "        vec4 a = u_LightAttenuation",
                 n, ";\n",
                 "        float denominator = a.y + a.z * d + a.w * d * d;\n"
                 "        factor = d > a.x ? 0.0 : (denominator > 0.0 ? 1.0 / denominator : 1.0);\n"});
            // Here u_LightDirection runs along the cone and -L from the light to the vertex, so
            // rho is the cosine of the angle off the axis. With s = (0.9, 0.5, 1) and rho = 0.7
            // the factor is 0.2 / 0.4 = 0.5. The inner and outer tests come first, so pow sees
            // only a positive base and the divisor cannot be zero.
            if (l.lightTypes[i] == D3DLIGHT_SPOT)
                add({"        vec3 s = u_LightSpot", n, ";\n", "        float rho = dot(u_LightDirection", n, ", -L);\n",
                     "        factor *= rho > s.x ? 1.0 : (rho <= s.y ? 0.0 : pow((rho - s.y) / (s.x - s.y), s.z));\n"});
        }
        // The light's ambient part fades with distance and cone but not with the normal, so faces
        // turned away from the light still receive it.
        add({"        ambient += factor * u_LightAmbient", n, ".rgb;\n", "        float nl = max(dot(N, L), 0.0);\n",
             "        diffuse += factor * nl * u_LightDiffuse", n, ".rgb;\n"});
        // The nl test keeps highlights off faces turned away from the light, where N and H can
        // still have a positive dot product. With specular off the sum stays zero and v_Specular
        // has black rgb.
        if (l.specular)
            add({"        vec3 H = normalize(V + L);\n",
                 "        if (nl > 0.0) specular += factor * pow(max(dot(N, H), 0.0), u_Power) * u_LightSpecular", n, ".rgb;\n"});
        add({"    }\n"});
    }
    // The lights are summed first and clamped once at the end, so several dim lights add up and
    // strong ones saturate at 1. Alpha comes from the diffuse material alone; the lights do not
    // touch it.
    text += "    v_Color = vec4(clamp(emissiveMaterial.rgb + ambientMaterial.rgb * ambient + diffuseMaterial.rgb * diffuse, 0.0, 1.0),\n"
            "                   clamp(diffuseMaterial.a, 0.0, 1.0));\n"
            "    v_Specular = vec4(clamp(specularMaterial.rgb * specular, 0.0, 1.0), specularMaterial.a);\n"
            "}\n";
    return text;
}

// Pairs the fixed-function vertex stage with a translated pixel shader. Each interpolant the pixel
// shader lists is declared as an output and given a value, because a fragment input that is read
// without a matching vertex output fails to link.
std::string VertexSourceForPixelShader(const FixedFunctionKey& key, const d3d9shader::TranslatedShader& pixel)
{
    std::string text = VertexSource(key);
    std::string declarations, writes;
    for (const std::string& name : pixel.interpolants)
    {
        // GLSL 3.30 wants the centroid qualifier to agree on both sides of the interface, so it
        // follows the pixel shader's own list.
        const bool centroid = std::find(pixel.centroid.begin(), pixel.centroid.end(), name) != pixel.centroid.end();
        declarations += (centroid ? "centroid out vec4 " : "out vec4 ") + name + ";\n";
        // Only these four interpolants have a fixed-function source. Others get a constant, so the
        // pixel shader never reads an unwritten output.
        const char* value = name == "io_10_0"   ? "v_Color"
                            : name == "io_10_1" ? "v_Specular"
                            : name == "io_5_0"  ? "v_Tex0"
                            : name == "io_5_1"  ? "v_Tex1"
                                                : "vec4(0.0, 0.0, 0.0, 1.0)";
        writes += "    " + name + " = " + value + ";\n";
    }
    // After the version line, and before the end of main.
    text.insert(text.find('\n') + 1, declarations);
    // The last brace closes main, so the copies run after the v_ outputs they read have been
    // assigned.
    text.insert(text.rfind('}'), writes);
    return text;
}

// Looks the locations up by name so that ApplyLightingUniforms need not. The program must already
// be linked. An array's bare name gives the location of element 0, from which the upload counts
// on. A name that differs from VertexSource's yields -1, and its values are then dropped without
// an error.
void FindLightingUniforms(FixedFunctionProgram& program)
{
    LightingUniforms& u = program.lighting;
    const GLuint p = program.program;
    u.worldView = glGetUniformLocation(p, "u_WorldView");
    u.normalMatrix = glGetUniformLocation(p, "u_NormalMatrix");
    u.material = glGetUniformLocation(p, "u_Material");
    u.power = glGetUniformLocation(p, "u_Power");
    u.globalAmbient = glGetUniformLocation(p, "u_GlobalAmbient");
    u.position = glGetUniformLocation(p, "u_LightPosition");
    u.direction = glGetUniformLocation(p, "u_LightDirection");
    u.diffuse = glGetUniformLocation(p, "u_LightDiffuse");
    u.specular = glGetUniformLocation(p, "u_LightSpecular");
    u.ambient = glGetUniformLocation(p, "u_LightAmbient");
    u.attenuation = glGetUniformLocation(p, "u_LightAttenuation");
    u.spot = glGetUniformLocation(p, "u_LightSpot");
}

// Reduces the render states and lights to what changes the shader text. Light and material values
// stay out of the key and go through ApplyLightingUniforms.
void Device::FillLightingKey(LightingKey& key) const
{
    const auto& rs = m_RenderStates;
    // Clearing the key first makes all unlit keys equal in their lighting part, whatever the other
    // lighting states hold.
    key = LightingKey();
    if (!rs[D3DRS_LIGHTING])
        return;
    key.enabled = 1;
    uint32_t count = 0;
    // Enabled lights are packed in the map's order, whatever their indices, and those after the
    // eighth are left out. ApplyLightingUniforms must walk and skip in just the same way, or a
    // light's values would meet another light's type.
    for (const auto& entry : m_Lights)
        if (entry.second.enabled && count < 8)
            key.lightTypes[count++] = entry.second.light.Type;
    // A colour the vertices lack, or colour vertex off, takes the material's.
    const D3DRENDERSTATETYPE sources[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                           D3DRS_EMISSIVEMATERIALSOURCE};
    for (int i = 0; i < 4; ++i)
    {
        const DWORD source = rs[sources[i]];
        const bool present = (source == D3DMCS_COLOR1 && m_DeclaredColors[0]) || (source == D3DMCS_COLOR2 && m_DeclaredColors[1]);
        key.sources[i] = rs[D3DRS_COLORVERTEX] && present ? source : D3DMCS_MATERIAL;
    }
    // Direct3D states may hold any nonzero value for true; folding them to 0 or 1 keeps equal
    // settings from making different keys.
    key.specular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    key.localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
    key.normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
}

// Uploads the values the lit program reads. glUniform calls act on the program in use, so the
// given program must be current. The world-view matrix carries vertices and normals to view space,
// while the lights, given in world space, go through m_View alone.
void Device::ApplyLightingUniforms(const FixedFunctionProgram& program, const D3DMATRIX& worldView)
{
    const LightingUniforms& u = program.lighting;
    // Uniforms a program does not use have no location; GL ignores those.
    glUniformMatrix4fv(u.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    // Normals of row vectors go through the inverse transpose; in GL's
    // column form that is the inverse itself.
    float normal[9];
    Inverse3x3(worldView, normal);
    // Inverse3x3 writes rows, so GL is asked to transpose. The world-view matrix goes up as it is,
    // because its rows already stand where GL expects columns.
    glUniformMatrix3fv(u.normalMatrix, 1, GL_TRUE, normal);
    const D3DCOLORVALUE* colors[4] = {&m_Material.Diffuse, &m_Material.Ambient, &m_Material.Specular, &m_Material.Emissive};
    float material[16];
    for (int i = 0; i < 4; ++i)
        memcpy(material + 4 * i, colors[i], sizeof(float) * 4);
    glUniform4fv(u.material, 4, material);
    glUniform1f(u.power, m_Material.Power);
    // The colour is packed as ARGB and sent as RGBA in 0..1: 0xFF804000 gives about 0.502, 0.251,
    // 0 and 1.
    const DWORD ambient = m_RenderStates[D3DRS_AMBIENT];
    glUniform4f(u.globalAmbient, float((ambient >> 16) & 0xFF) / 255.0f, float((ambient >> 8) & 0xFF) / 255.0f,
                float(ambient & 0xFF) / 255.0f, float(ambient >> 24) / 255.0f);
    float position[24] = {}, direction[24] = {}, spot[24] = {};
    float diffuse[32] = {}, specular[32] = {}, lightAmbient[32] = {}, attenuation[32] = {};
    int count = 0;
    for (const auto& entry : m_Lights)
    {
        // The same test and limit as in FillLightingKey, so that count here is the slot the light
        // has in the key.
        if (!entry.second.enabled || count == 8)
            continue;
        const D3DLIGHT9& light = entry.second.light;
        TransformPoint(m_View, light.Position, position + 3 * count);
        TransformDirection(m_View, light.Direction, direction + 3 * count);
        // The shader wants the direction towards the light here, so (0, 0, 1) is sent as (0, 0,
        // -1). A spot light keeps its direction along the cone.
        if (light.Type == D3DLIGHT_DIRECTIONAL)
            for (int c = 0; c < 3; ++c)
                direction[3 * count + c] = -direction[3 * count + c];
        memcpy(diffuse + 4 * count, &light.Diffuse, sizeof(float) * 4);
        memcpy(specular + 4 * count, &light.Specular, sizeof(float) * 4);
        memcpy(lightAmbient + 4 * count, &light.Ambient, sizeof(float) * 4);
        const float a[4] = {light.Range, light.Attenuation0, light.Attenuation1, light.Attenuation2};
        memcpy(attenuation + 4 * count, a, sizeof(a));
        // Theta and Phi are full cone angles in radians, and half of each is the angle from the
        // axis. Cosines are sent so that the shader can compare them with a dot product; a Theta
        // of 1.047 gives about 0.866. A wider angle has a smaller cosine.
        spot[3 * count] = std::cos(light.Theta * 0.5f);
        spot[3 * count + 1] = std::cos(light.Phi * 0.5f);
        spot[3 * count + 2] = light.Falloff;
        ++count;
    }
    // The material and global ambient are already sent by now, and a lit program without lights
    // still uses them.
    if (count == 0)
        return;
    glUniform3fv(u.position, count, position);
    glUniform3fv(u.direction, count, direction);
    glUniform4fv(u.diffuse, count, diffuse);
    glUniform4fv(u.specular, count, specular);
    glUniform4fv(u.ambient, count, lightAmbient);
    glUniform4fv(u.attenuation, count, attenuation);
    glUniform3fv(u.spot, count, spot);
}

HRESULT STDMETHODCALLTYPE Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (material == nullptr)
        return D3DERR_INVALIDCALL;
    m_Material = *material;
    // The key holds no material values, so only the uniforms need sending again and the program
    // stays.
    m_LightingDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetMaterial(D3DMATERIAL9* material)
{
    if (material == nullptr)
        return D3DERR_INVALIDCALL;
    *material = m_Material;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // The three valid light types are consecutive, so two comparisons cover them. A refused light
    // leaves any stored one as it was.
    if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Point and spot lights need a range and an attenuation that stays finite.
    if (light->Type != D3DLIGHT_DIRECTIONAL &&
        (light->Range < 0.0f || light->Attenuation0 < 0.0f || light->Attenuation1 < 0.0f || light->Attenuation2 < 0.0f))
        return D3DERR_INVALIDCALL;
    LightRecord& record = m_Lights[index];
    // The type is part of the shader key, so changing it on an enabled light needs another
    // program. The comparison must come before the record is overwritten.
    if (record.light.Type != light->Type && record.enabled)
        m_ProgramDirty = true;
    record.light = *light;
    m_LightingDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    const auto found = m_Lights.find(index);
    if (light == nullptr || found == m_Lights.end())
        return D3DERR_INVALIDCALL;
    *light = found->second.light;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::LightEnable(DWORD index, BOOL enable)
{
    auto found = m_Lights.find(index);
    if (found == m_Lights.end())
    {
        // Turning off an index that was never set succeeds and leaves no record, so GetLight still
        // refuses that index.
        if (!enable)
            return D3D_OK;
        // The new record starts disabled so that the test below sees a change and marks the state
        // dirty.
        found = m_Lights.emplace(index, LightRecord{DefaultLight(), false}).first;
    }
    // Any nonzero BOOL counts as on, and repeating the current setting dirties nothing.
    if (found->second.enabled != (enable != FALSE))
    {
        found->second.enabled = enable != FALSE;
        // Both flags are needed: the key gains or loses a type, and other lights may move to
        // different slots, so their values must be sent again.
        m_ProgramDirty = m_LightingDirty = true;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetLightEnable(DWORD index, BOOL* enable)
{
    const auto found = m_Lights.find(index);
    if (enable == nullptr || found == m_Lights.end())
        return D3DERR_INVALIDCALL;
    *enable = found->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}
} // namespace d3d9layer
