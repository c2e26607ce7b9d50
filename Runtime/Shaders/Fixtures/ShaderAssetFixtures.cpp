#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Shaders/Fixtures/CorvexFixtures.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// What the stored references name; only its type string is used.
struct StoredShaderRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Shader>"; }
    static constexpr int GetClassIDStatic() { return 48; }
    int GetInstanceID() const { return 0; }
};

// The shader's stored fields, as the asset transfers them, without the
// shader library's run-time side.
class ShaderStandIn : public FixtureClass<ShaderStandIn, TextAsset>
{
public:
    using FixtureClass::FixtureClass;
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(48); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TextAsset::Transfer(transfer);
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(baked, "m_ShaderIsBaked", kHideInEditorMask);
        transfer.Align();
    }
    std::vector<PPtr<StoredShaderRef>> dependencies;
    bool baked = false;
};

std::string NameOfText(const std::string& text)
{
    const size_t open = text.find('"');
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

// A program block with one glcore sub-program of the given text.
std::string GlcoreProgramBlock(const char* stage, const std::string& glsl, const std::string& body)
{
    return std::string("Program \"") + stage + "\" { SubProgram \"glcore \" { " + body + " \"" + glsl + "\" } } ";
}
void AddMapper(SerializedFileDescription& description, const std::vector<ShaderAssetFixture>& shaders, int fileNumber, SInt64 localID)
{
    auto* mapper = static_cast<ScriptMapper*>(ObjectProducer<ScriptMapper>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(mapper);
    for (const ShaderAssetFixture& s : shaders)
        if (s.registered)
            mapper->AddBuiltinShader(VelkaStr(NameOfText(s.text).c_str()), PPtr<Shader>(FixtureReference(fileNumber, s.localID)));
    AddObjectToDescription(description, *mapper, localID);
    DeleteObjectUnlocked(mapper);
}
} // namespace

std::string GlcoreProgramText(const std::string& colorExpression)
{
    return "!!GL3x\n"
           "#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 _glesFragData;\n"
           "void main() { _glesFragData = " +
           colorExpression + "; }\n#endif\n";
}

std::string GlcoreShaderText(const std::string& name, const std::string& passState, const std::string& extra)
{
    const std::string glsl = GlcoreProgramText("_Color");
    return "Shader \"" + name + "\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\nSubShader { Pass { Name \"Base\" " +
           passState + "\n" + GlcoreProgramBlock("vp", glsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]") +
           GlcoreProgramBlock("fp", glsl, "Vector 0 [_Color]") + "} }\n" + extra + "}\n";
}

std::vector<ShaderAssetFixture> MakeLinkedShaderAssets(SInt64 first)
{
    std::vector<ShaderAssetFixture> out;
    out.push_back({first, GlcoreShaderText("Fixtures/Unlit"), {}, false, true});
    out.push_back({first + 1, GlcoreShaderText("Fixtures/FallsBack", "", "Fallback \"Fixtures/Unlit\"\n"), {}, false, true});
    out.push_back({first + 2, "Shader \"Fixtures/Borrows\" { SubShader { UsePass \"Fixtures/Unlit/BASE\" } }\n", {}, false, true});
    out.push_back(
        {first + 3, GlcoreShaderText("Fixtures/Depends", "", "Dependency \"BaseMapShader\" = \"Fixtures/Unlit\"\n"), {}, false, true});
    out.push_back({first + 4, GlcoreShaderText("Fixtures/Self", "", "Fallback \"Fixtures/Self\"\n"), {}, false, true});
    out.push_back({first + 5, "Shader \"Fixtures/Baked\" { Fallback \"Fixtures/Unlit\" }\n", {first}, true, false});
    return out;
}

std::vector<ShaderAssetFixture> MakeResourceShaderAssets()
{
    std::vector<ShaderAssetFixture> out = MakeLinkedShaderAssets(kResourceLinkedShaderFirst);
    out.push_back(
        {kResourceLinkedShaderFirst + SInt64(out.size()), "Shader \"Fixtures/NoPrograms\" { SubShader { Pass { } } }\n", {}, false, true});
    return out;
}

std::vector<ShaderAssetFixture> MakeParserTextShaderAssets(SInt64 first)
{
    std::vector<ShaderAssetFixture> out;
    for (const CorvexFixture& f : GetCorvexFixtures())
        out.push_back({first++, f.text, {}, false, true});
    return out;
}

void AddShaderAssets(SerializedFileDescription& description, const std::vector<ShaderAssetFixture>& shaders, SInt64 mapperLocalID)
{
    for (const ShaderAssetFixture& s : shaders)
    {
        auto* object = static_cast<ShaderStandIn*>(ShaderStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(object);
        object->SetNameCpp(VelkaStr(NameOfText(s.text).c_str()));
        object->SetScriptTextUnchecked(VelkaStr(s.text.c_str(), s.text.size()));
        for (SInt64 id : s.dependencies)
            object->dependencies.push_back(PPtr<StoredShaderRef>(FixtureReference(0, id)));
        object->baked = s.baked;
        AddObjectToDescription(description, *object, s.localID);
        DeleteObjectUnlocked(object);
    }
    if (mapperLocalID > 0)
        AddMapper(description, shaders, 0, mapperLocalID);
}

void AddResourceShaderMapper(SerializedFileDescription& description, SInt64 mapperLocalID)
{
    description.externals.emplace_back();
    description.externals.back().pathName = "library/velka default resources";
    AddMapper(description, MakeResourceShaderAssets(), int(description.externals.size()), mapperLocalID);
}

void WriteShaderAssetFile(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    std::vector<ShaderAssetFixture> shaders = MakeLinkedShaderAssets(10);
    for (const ShaderAssetFixture& s : MakeParserTextShaderAssets(100))
        shaders.push_back(s);
    AddShaderAssets(description, shaders, 1);
    WriteSerializedFile(description, out);
}

void WriteBuiltinShaderResourceFile(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool linkedShaders)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    std::vector<ShaderAssetFixture> shaders = {
        {17, GlcoreShaderText("Hidden/InternalErrorShader", "", "Fallback Off\n"), {}, false, false},
        {68, GlcoreShaderText("Hidden/InternalClear", "ZTest Always ZWrite Off Cull Off", "Fallback Off\n"), {}, false, false},
    };
    if (linkedShaders)
        for (const ShaderAssetFixture& s : MakeResourceShaderAssets())
            shaders.push_back(s);
    AddShaderAssets(description, shaders, 0);
    WriteSerializedFile(description, out);
}
