#pragma once
// ShaderVariantCollection (class 200): the shader variants (pass type and
// keyword set) a game wants compiled before play, shader by shader. Warming
// it up draws one degenerate triangle with every listed variant so that the
// device creates each program ahead of its first real use. WarmupAllShaders
// does the same for every variant of every pass of every loaded shader.
// Threading: main thread only (the warm-ups touch the device and may load
// listed shaders from their files inline).
// Errors: a null shader or a pass type outside 0-11 makes add, remove and
// contains answer false silently; unloadable shaders and missing passes are
// skipped; a warm-up the device cannot draw logs one line and draws nothing.
#include <map>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
namespace Corvex
{
class IntShader;
class Pass;
}

inline constexpr int kShaderPassTypeCount = 12;
// Vertex, Normal, Color, TexCoord0, TexCoord1, Tangent: 60 bytes a vertex.
inline constexpr uint32_t kWarmupChannelMask = 159;
inline constexpr uint32_t kWarmupVertexStride = 60;

struct VariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;
};

// Pass type first (signed); then the keywords as one unsigned 128-bit
// number whose most significant word is word 3.
struct VariantInfoLess
{
    bool operator()(const VariantInfo& a, const VariantInfo& b) const;
};

// Sorted by VariantInfoLess; stored as a "set".
struct VariantInfoSet : std::vector<VariantInfo>
{
};

struct ShaderInfo
{
    VariantInfoSet variants;
    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ShaderVariantCollection : public NamedObject
{
    REGISTER_DERIVED_CLASS(ShaderVariantCollection, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    using ShaderMap = std::map<PPtr<Shader>, ShaderInfo>;

    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    bool AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const;
    void Clear();
    int GetShaderCount() const { return int(m_Shaders.size()); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_IsWarmedUp; }
    void WarmUp();

    ShaderMap& GetShaders() { return m_Shaders; }

private:
    ShaderMap m_Shaders;
    bool m_IsWarmedUp = false;
};

// The set of a script's keyword strings, each trimmed of blanks and tabs;
// empty strings add nothing, unknown names are registered.
ShaderKeywordSet KeywordSetFromScriptStrings(const std::vector<VelkaStr>& keywords);

// The first pass of the type within the global maximum LOD; null when none.
Corvex::Pass* FindPassOfType(const Corvex::IntShader& shader, int passType, int& subShaderIndex);

// Warms every keyword combination of every pass of every loaded shader and
// prints what it did.
void WarmupAllShaders();

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
    {
        // Keys of an ordered map cannot change in place: remap a copy and
        // rebuild the map from it.
        std::vector<std::pair<PPtr<Shader>, ShaderInfo>> entries(m_Shaders.begin(), m_Shaders.end());
        for (auto& entry : entries)
            transfer.Transfer(entry.first, "first");
        if (transfer.IsReadingPPtr())
        {
            m_Shaders.clear();
            for (auto& entry : entries)
                m_Shaders.insert(std::move(entry));
        }
        return;
    }
    if (transfer.IsReading())
        m_Shaders.clear();
    transfer.Transfer(m_Shaders, "m_Shaders");
}

void RegisterClass_ShaderVariantCollection();

// A variant's keywords are stored as their sorted names joined by blanks;
// reading registers names not known yet.
template<>
struct SerializeTraits<VariantInfo>
{
    static const char* GetTypeString(const void* = nullptr) { return "VariantInfo"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(VariantInfo& data, TransferFunction& transfer)
    {
        VelkaStr text;
        if (!transfer.IsReading())
            ShaderKeywordSetToString(data.keywords, text);
        transfer.Transfer(text, "keywords");
        if (transfer.IsReading() && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
            ParseShaderKeywordString(text.c_str(), data.keywords);
        transfer.Transfer(data.passType, "passType");
    }
};

template<>
struct SerializeTraits<VariantInfoSet>
{
    static const char* GetTypeString(const void* = nullptr) { return "set"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(VariantInfoSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<std::vector<VariantInfo>&>(data));
    }
};

template<class TransferFunction>
void ShaderInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(variants, "variants");
}
