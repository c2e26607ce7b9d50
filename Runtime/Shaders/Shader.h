#pragma once
// Shader (class 48, over TextAsset 49): the asset holding a shader's Corvex
// text. Loading it parses the text into a runtime shader; a text that fails,
// has nothing the device can run, or whose variants the device rejects is
// drawn with the built-in error shader, so every material can always draw.
// Also: the error and clear shaders, the global LOD, the per-frame repair
// of shaders whose variants failed, and the table of old built-in names.
// Threading: main thread, except AwakeFromLoadThreaded (a loading thread),
// which touches only the shader's own fields.
// Ownership: a shader owns its runtime shader unless that is the error
// shader's, which lives until CleanupErrorShader.
// Errors: every failure leaves a drawable shader; messages go to the console
// and the log.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Shaders/RuntimeShader.h"

struct ChannelAssigns;

namespace Corvex
{
class Pass;
class PropertySheet;
}

class Shader : public TextAsset
{
    REGISTER_DERIVED_CLASS(Shader, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override { m_ShaderName = name; }
    bool SetScriptText(const VelkaStr& text, bool keepAsIs = false) override;

    void Parse(const char* text, size_t length);
    // Rebuilds a dropped runtime shader; the current shader name is kept.
    void ParseShaderIfNeeded();
    bool IsSupported() const;
    Corvex::IntShader* GetParsedShader() const { return m_ParsedShader; }
    const VelkaStr& GetShaderName() const { return m_ShaderName; }
    bool NeedsParsing() const { return m_NeedsParsing; }

    Corvex::PropertySheet* CreatePropertySheet(MemLabelId label) const;
    int GetActiveSubShaderIndex() const;
    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    bool IsBatchingDisabled(float lodFade) const;
    Corvex::Pass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    Corvex::Pass* GetDefaultShadowCasterPass() const { return m_DefaultShadowCasterPass; }
    int FindSubShaderWithTag(int tag, int value) const;
    Shader* GetDependency(const VelkaStr& dependencyName);

    ShaderDependencyList& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);
    static Shader* GetErrorShader();
    static Shader* GetDefault();
    static Shader* GetClearShader();
    static void UnloadAllParsedShaders();
    static void ReparseShaders(const std::vector<Shader*>& shaders);
    static void ReloadAllShaders();
    // Parses again the shaders parsed while no device existed (those the
    // preloaded managers name): that parse knew neither the renderer nor its
    // capabilities. Called once the device and the shader tables exist.
    static void ReparseShadersParsedWithoutDevice();
    static void QueueShaderWithFailedVariants(Shader* shader);
    static void QueueShaderWithoutVariants(Shader* shader);
    static void ProcessFailedShaders();
    static void CleanupErrorShader();
    // The channels "VelkaEngine.Material::SetPass" keeps, with the shader
    // they came from; forgotten when that shader's runtime shader goes.
    static void SetSetPassChannels(Shader* shader, const ChannelAssigns* channels);
    static const ChannelAssigns* GetSetPassChannels();

private:
    void AnalyzeAndFindShadowCaster();
    void DropParsedShader();
    void ForgetSetPassChannels();

    ShaderDependencyList m_Dependencies;
    bool m_ShaderIsBaked = false;
    Corvex::IntShader* m_ParsedShader = nullptr;
    Corvex::Pass* m_DefaultShadowCasterPass = nullptr;
    int m_DefaultShadowCasterPassIndex = 0;
    VelkaStr m_ShaderName;
    bool m_NeedsParsing = false;
    bool m_ParsedWithoutDevice = false;
};

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    // Through a byte: a stored byte other than 0 or 1 reads as true, never
    // as an invalid bool.
    UInt8 baked = m_ShaderIsBaked ? 1 : 0;
    transfer.TransferWithTypeString(baked, "m_ShaderIsBaked", "bool", kHideInEditorMask);
    if (transfer.IsReading())
        m_ShaderIsBaked = baked != 0;
    transfer.Align();
}

// The current name of an old built-in shader name, null when none matches
// (whole names, byte-wise; some old names begin with a blank).
const char* FindRenamedShaderName(const VelkaStr& name);
int GetRenamedShaderNameCount();

// The error shader text used when the built-in resource cannot be loaded.
extern const char* const kEmbeddedErrorShaderText;

void RegisterClass_Shader();

// Printed when the parser or lookups name the shader being parsed.
extern VelkaStr gCurrentShaderName;
