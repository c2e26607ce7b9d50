// Material property reads and writes, their colour-space conversion and the
// content CRC.
#include <cstring>

#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// The position of name in one kind's range when it has a value, else -1.
int FindValuedPosition(const Corvex::PropertySheet& sheet, int kind, Corvex::FastPropertyName name)
{
    // Positions run across the sheet's parallel arrays: the same number picks the entry's offset
    // here and its flags in ConvertsToLinear.
    const int position = sheet.FindPosition(kind, name.index);
    // The sign test has to come first, because -1 cast to size_t would index far outside the
    // offsets. A negative offset marks a name that is listed but holds no value, and callers treat
    // it just like an absent one.
    if (position < 0 || sheet.GetOffsets()[size_t(position)] < 0)
        return -1;
    return position;
}

// Asked afresh on every read and write, nothing is remembered with the value. A set followed by a
// get gives back the original number only while the colour flag and the active colour space stay
// the same between the two calls.
bool ConvertsToLinear(const Corvex::PropertySheet& sheet, int position)
{
    return (sheet.GetFlags()[size_t(position)] & Corvex::kPropertyFlagColor) != 0 && GetActiveColorSpace() == kLinearColorSpace;
}

// The position must come from FindValuedPosition, which rules out negative offsets, and T must fit
// the kind that was searched. The pointer leads straight into the sheet's own values, so use it
// before anything else changes the sheet.
template<class T>
T* ValueAt(Corvex::PropertySheet& sheet, int position)
{
    return sheet.GetValueAt<T>(sheet.GetOffsets()[size_t(position)]);
}

template<class T>
const T* ValueAt(const Corvex::PropertySheet& sheet, int position)
{
    return sheet.GetValueAt<T>(sheet.GetOffsets()[size_t(position)]);
}

void AppendToCRC(uint32_t& crc, const void* bytes, size_t size) { crc = CRC32Update(crc, bytes, size); }
} // namespace

namespace Velka
{
// Keeps two copies in step: the saved properties hold the value as the caller gave it, while the
// sheet holds it converted for a colour-flagged property in linear space. GetFloat undoes the
// conversion; ComputeCRC reads the saved copy and so never sees converted numbers.
void Material::SetFloat(Corvex::FastPropertyName name, float value)
{
    // Only an existing saved entry is updated, none is created. A name without one changes the
    // sheet alone and leaves the CRC as it was. This runs before the sheet is fetched, so the
    // saved value is kept even when there is no sheet.
    const auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    const int position = FindValuedPosition(*sheet, Corvex::kShaderPropFloat, name);
    if (position >= 0)
        *ValueAt<float>(*sheet, position) = ConvertsToLinear(*sheet, position) ? GammaToLinearSpace(value) : value;
    else
        sheet->SetFloat(name, value);
    // Comes after both branches, so the hashes are refreshed once the sheet already holds the new
    // value. Without a sheet the method has returned before this point.
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColor(Corvex::FastPropertyName name, const ColorRGBAf& color)
{
    const auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    const int position = FindValuedPosition(*sheet, Corvex::kShaderPropVector, name);
    if (position >= 0)
    {
        // The colour is converted as a whole before the first component is written. Without a
        // valued position no flag is consulted, and the vector is stored as given.
        const ColorRGBAf stored = ConvertsToLinear(*sheet, position) ? GammaToLinearSpace(color) : color;
        float* v = ValueAt<float>(*sheet, position);
        for (int c = 0; c < 4; ++c)
            v[c] = stored[c];
    }
    else
        sheet->SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColorIndexed(Corvex::FastPropertyName name, int component, float value)
{
    // The component indexes both the saved colour and a bare float pointer, neither of which is
    // checked later. Testing it before the first write means that a bad index changes nothing at
    // all.
    if (component < 0 || component > 3)
        return;
    const auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second[component] = value;
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    const int position = FindValuedPosition(*sheet, Corvex::kShaderPropVector, name);
    if (position >= 0)
        ValueAt<float>(*sheet, position)[component] = ConvertsToLinear(*sheet, position) ? GammaToLinearSpace(value) : value;
    else
    {
        // With no value to merge into, the other three components start at zero: component 2 with
        // value 0.5 stores (0, 0, 0.5, 0). When a value exists, the branch above leaves the other
        // three untouched.
        Vector4f v(0.0f, 0.0f, 0.0f, 0.0f);
        v[component] = value;
        sheet->SetVector(name, v);
    }
    UpdateHashesOnPropertyChange(name);
}

// Matrices go to the sheet alone; the saved properties are not touched, so setting one does not
// alter ComputeCRC.
void Material::SetMatrix(Corvex::FastPropertyName name, const Matrix4x4f& value)
{
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    sheet->SetMatrix(name, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTexture(Corvex::FastPropertyName name, Object* texture)
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // A null texture is saved as instance ID 0 and the entry itself stays, together with its scale
    // and offset.
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture.SetInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
    // The saved reference is already updated here, so the assignment is kept for a material whose
    // shader is absent or has no parsed form. The writable sheet is not requested in that case.
    Shader* shader = m_Shader;
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return;
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    sheet->SetTexture(name, ShaderTextureOf(texture));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureOffset(Corvex::FastPropertyName name, const Vector2f& offset)
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = offset;
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    sheet->SetTextureOffset(name, offset.x, offset.y);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScale(Corvex::FastPropertyName name, const Vector2f& scale)
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = scale;
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    sheet->SetTextureScale(name, scale.x, scale.y);
    UpdateHashesOnPropertyChange(name);
}

// Components 0 and 1 are scale x and y, 2 and 3 are offset x and y.
void Material::SetTextureScaleAndOffsetIndexed(Corvex::FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // The upper bit picks the pair and the lowest bit the axis. Component 3 is not below 2, so
        // it selects the offset, and 3 & 1 = 1 selects y. The sheet takes the unsplit number 0 to
        // 3.
        Vector2f& pair = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        pair[component & 1] = value;
    }
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet == nullptr)
        return;
    sheet->SetTextureScaleOffsetComponent(name, component, value);
    UpdateHashesOnPropertyChange(name);
}

// The binding lives only in the sheet, so ComputeCRC gives the same result whatever buffer is set.
void Material::SetComputeBuffer(Corvex::FastPropertyName name, ComputeBufferID buffer)
{
    Corvex::PropertySheet* sheet = GetWritableProperties();
    if (sheet != nullptr)
        sheet->SetBuffer(name, buffer);
}

// A missing sheet, an absent name and a name without a value all read as 0, so the result alone
// cannot tell them from a stored zero.
float Material::GetFloat(Corvex::FastPropertyName name)
{
    const Corvex::PropertySheet* sheet = GetProperties();
    if (sheet == nullptr)
        return 0.0f;
    const int position = FindValuedPosition(*sheet, Corvex::kShaderPropFloat, name);
    if (position < 0)
        return 0.0f;
    const float value = *ValueAt<float>(*sheet, position);
    return ConvertsToLinear(*sheet, position) ? LinearToGammaSpace(value) : value;
}

// The fallback is zero in alpha too, not opaque black.
ColorRGBAf Material::GetColor(Corvex::FastPropertyName name)
{
    const Corvex::PropertySheet* sheet = GetProperties();
    if (sheet == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const int position = FindValuedPosition(*sheet, Corvex::kShaderPropVector, name);
    if (position < 0)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const float* v = ValueAt<float>(*sheet, position);
    const ColorRGBAf color(v[0], v[1], v[2], v[3]);
    return ConvertsToLinear(*sheet, position) ? LinearToGammaSpace(color) : color;
}

// The reference points into the sheet's value storage or at the shared identity matrix. Copy the
// matrix if it must outlive a later change to the material.
const Matrix4x4f& Material::GetMatrix(Corvex::FastPropertyName name)
{
    const Corvex::PropertySheet* sheet = GetProperties();
    if (sheet == nullptr)
        return Matrix4x4f::identity;
    const int position = FindValuedPosition(*sheet, Corvex::kShaderPropMatrix, name);
    return position >= 0 ? *ValueAt<Matrix4x4f>(*sheet, position) : Matrix4x4f::identity;
}

// Answers from the saved properties, not from the sheet, unlike the other getters. A texture set
// under a name that has no saved entry is therefore not returned here.
Object* Material::GetTexture(Corvex::FastPropertyName name) const
{
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end() || saved->second.m_Texture.IsNull())
        return nullptr;
    Object* object = InstanceIDToObjectUnchecked(saved->second.m_Texture.GetInstanceID());
    // The stored ID may lead to no object, or to one that fails the type test; both answer null.
    return object != nullptr && object->IsDerivedFrom(27) ? object : nullptr;
}

Vector2f Material::GetTextureOffset(Corvex::FastPropertyName name)
{
    if (const Corvex::PropertySheet* sheet = GetProperties())
    {
        const int position = FindValuedPosition(*sheet, Corvex::kShaderPropTexture, name);
        if (position >= 0)
        {
            const Corvex::TexEnv* env = ValueAt<Corvex::TextureProperty>(*sheet, position)->texEnv;
            // A texture entry may have a value but no TexEnv. It then falls through to the saved
            // offset, and to (0, 0) when there is no saved entry either.
            if (env != nullptr)
                return Vector2f(env->offsetX, env->offsetY);
        }
    }
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Offset : Vector2f(0.0f, 0.0f);
}

Vector2f Material::GetTextureScale(Corvex::FastPropertyName name)
{
    if (const Corvex::PropertySheet* sheet = GetProperties())
    {
        const int position = FindValuedPosition(*sheet, Corvex::kShaderPropTexture, name);
        if (position >= 0)
        {
            const Corvex::TexEnv* env = ValueAt<Corvex::TextureProperty>(*sheet, position)->texEnv;
            if (env != nullptr)
                return Vector2f(env->scaleX, env->scaleY);
        }
    }
    const auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // The last resort is a scale of one, which leaves texture coordinates unchanged, where the
    // offset getter ends in zero.
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Scale : Vector2f(1.0f, 1.0f);
}

bool Material::HasProperty(Corvex::FastPropertyName name)
{
    const Corvex::PropertySheet* sheet = GetProperties();
    return sheet != nullptr && sheet->FindPropertyIndex(name) >= 0;
}

// Folds in the shader, its keywords and the saved properties, never the sheet. Instance IDs and
// interned name numbers take part, and those can differ from run to run, so compare results only
// within one run.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = kCRC32Start;
    const int shaderID = m_Shader.GetInstanceID();
    AppendToCRC(crc, &shaderID, sizeof(shaderID));
    AppendToCRC(crc, m_ShaderKeywordSet.words, sizeof(m_ShaderKeywordSet.words));
    // The order of the sections and of the fields is part of the result, and no counts are mixed
    // in between. A texture entry adds 4 + 8 + 8 + 4 = 24 bytes, a float entry 8 and a colour
    // entry 20.
    for (const auto& [name, env] : m_SavedProperties.m_TexEnvs)
    {
        const int textureID = env.m_Texture.GetInstanceID();
        AppendToCRC(crc, &name.index, 4);
        AppendToCRC(crc, &env.m_Scale, 8);
        AppendToCRC(crc, &env.m_Offset, 8);
        AppendToCRC(crc, &textureID, 4);
    }
    for (const auto& [name, value] : m_SavedProperties.m_Floats)
    {
        AppendToCRC(crc, &name.index, 4);
        // The bits are hashed, not the number, so 0.0 and -0.0 give different results although
        // they compare equal.
        AppendToCRC(crc, &value, 4);
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors)
    {
        AppendToCRC(crc, &name.index, 4);
        AppendToCRC(crc, &color, 16);
    }
    return CRC32Finish(crc);
}
} // namespace Velka
