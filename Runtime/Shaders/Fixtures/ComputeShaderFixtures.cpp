/*
 * Builds compute shader variants and shader variant collections in memory and turns them into
 * serialized fixtures. One list of variants feeds two paths: a real ComputeShader object, stored
 * with the current layout, and a pair of mirror structs, which store the same values without
 * resourcesResolved. The file writers gather types and objects in a SerializedFileDescription and
 * finish with WriteSerializedFile. The fixture without a file stops at the type tree and data that
 * MakeFixture fills.
 */
#include "Runtime/Shaders/Fixtures/ComputeShaderFixtures.h"

#include <string>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

// Each group runs 16 invocations, and each writes three times its global index: two groups along x
// fill v[0] to v[31], with v[5] = 15. The bound buffer needs room for 16 uints per group.
const char* const kFixtureComputeKernelGLSL = "#version 430\n"
                                              "layout(local_size_x = 16) in;\n"
                                              "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
                                              "void main() { uint i = gl_GlobalInvocationID.x; v[i] = i * 3u; }\n";

namespace
{
// Same body as the GLSL kernel, so both give the same results; just the version line differs, as
// compute shaders enter OpenGL ES with 3.10.
const char* const kFixtureComputeKernelES = "#version 310 es\n"
                                            "layout(local_size_x = 16) in;\n"
                                            "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
                                            "void main() { uint i = gl_GlobalInvocationID.x; v[i] = i * 3u; }\n";

int FixtureComputeName(const char* text) { return Corvex::PropertyNameToIndex(text); }

ComputeShaderResource FixtureComputeResource(const char* name, int bindPoint, int counterBind, int counterOffset)
{
    ComputeShaderResource r;
    r.name = FixtureComputeName(name);
    // The suffix keeps the two names distinct, so a reader that exchanged the fields would give
    // visibly different values.
    r.generatedName = FixtureComputeName((std::string(name) + "_generated").c_str());
    r.bindPoint = bindPoint;
    r.counter.bindpoint = counterBind;
    r.counter.offset = counterOffset;
    return r;
}

ComputeShaderKernel FixtureComputeKernel(const char* code)
{
    ComputeShaderKernel k;
    k.name = FixtureComputeName("CSMain");
    // Copies up to the terminator, which is not stored: "DXBC\x01\x02\x03" gives 7 bytes. Code
    // with a zero byte inside would be cut there.
    for (const char* c = code; *c != 0; ++c)
        k.code.push_back(uint8_t(*c));
    return k;
}

// Leaves the binding lists and constant buffers empty and resourcesResolved false, unlike the
// Direct3D variant.
ComputeShaderVariant FixtureGLVariant(int renderer, int level, const char* code)
{
    ComputeShaderVariant v;
    v.targetRenderer = renderer;
    v.targetLevel = level;
    v.kernels.push_back(FixtureComputeKernel(code));
    return v;
}

// The variant fields as files without resourcesResolved store them.
struct VariantWithoutResolved
{
    ComputeShaderVariant variant;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    // Field names and order must stay in step with SerializeTraits<ComputeShaderVariant>, less its
    // last field. The type string is also the real one, so the stored type differs by that field
    // alone.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(variant.targetRenderer, "targetRenderer");
        transfer.Transfer(variant.targetLevel, "targetLevel");
        transfer.Transfer(variant.kernels, "kernels");
        computeshader_detail::TransferComputeList(variant.constantBuffers, "constantBuffers", transfer);
    }
};

struct ComputeShaderWithoutResolved
{
    // Takes the place of the base class part that ComputeShader::Transfer stores ahead of the
    // variants.
    VelkaStr name = "Fixtures/OldCompute";
    std::vector<VariantWithoutResolved> variants;
    static const char* GetTypeString() { return "ComputeShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(variants, "variants");
    }
};

ComputeShaderWithoutResolved MakeOldComputeShader()
{
    ComputeShaderWithoutResolved old;
    // Copies each variant whole, so the first still has resourcesResolved true in memory; the
    // mirror never transfers it, and a freshly made variant read from this data keeps its default,
    // false.
    for (ComputeShaderVariant& v : MakeFixtureComputeVariants())
        old.variants.push_back({v});
    return old;
}
} // namespace

// Also the source of the old layout, so a change here alters both stored forms.
std::vector<ComputeShaderVariant> MakeFixtureComputeVariants()
{
    std::vector<ComputeShaderVariant> out;
    // Direct3D 11: everything the kernel binds, given in full.
    ComputeShaderVariant d3d;
    d3d.targetRenderer = 2;
    d3d.resourcesResolved = true;
    ComputeShaderCB globals;
    globals.name = FixtureComputeName("$Globals");
    // Two four-component parameters of 16 bytes each: _Scale fills bytes 0 to 15, _Offset 16 to
    // 31.
    globals.byteSize = 32;
    // std::pair deduces const char* for both names despite their different lengths; the list needs
    // elements of one type.
    for (const auto& [name, offset] : {std::pair{"_Scale", 0}, std::pair{"_Offset", 16}})
    {
        ComputeShaderParam p;
        p.name = FixtureComputeName(name);
        p.offset = offset;
        p.arraySize = 1;
        p.rowCount = 1;
        p.colCount = 4;
        globals.params.push_back(p);
    }
    d3d.constantBuffers.push_back(globals);
    ComputeShaderKernel kernel = FixtureComputeKernel("DXBC\x01\x02\x03");
    kernel.cbs.push_back(FixtureComputeResource("$Globals", 0, 0, 0));
    kernel.textures.push_back(FixtureComputeResource("_Input", 0, 0, 0));
    ComputeShaderBuiltinSampler sampler;
    sampler.sampler = 3;
    sampler.bindPoint = 0;
    kernel.builtinSamplers.push_back(sampler);
    kernel.inBuffers.push_back(FixtureComputeResource("Data", 1, 2, 4));
    // Bit 31 of the bind point is clear, so by kComputeOutputIsTexture this output is a buffer.
    kernel.outBuffers.push_back(FixtureComputeResource("_Result", 0, -1, 0));
    d3d.kernels.push_back(kernel);
    out.push_back(d3d);
    // Levels run 13, 12, 10: a request for 11 has no exact match and has to fall back to 10.
    out.push_back(FixtureGLVariant(17, 13, kFixtureComputeKernelGLSL));
    out.push_back(FixtureGLVariant(17, 12, kFixtureComputeKernelGLSL));
    out.push_back(FixtureGLVariant(17, 10, kFixtureComputeKernelGLSL));
    out.push_back(FixtureGLVariant(11, 3, kFixtureComputeKernelES));
    return out;
}

void MakeComputeShaderFixtureWithoutResourcesResolved(SerializedFixture& fixture, bool swap)
{
    ComputeShaderWithoutResolved old = MakeOldComputeShader();
    MakeFixture(old, fixture, swap);
}

void WriteComputeShaderFile(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    auto* shader = static_cast<ComputeShader*>(ObjectProducer<ComputeShader>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(shader);
    shader->SetName("Fixtures/Compute");
    shader->GetVariants() = MakeFixtureComputeVariants();
    AddObjectToDescription(description, *shader, 1);
    // The object goes before the file is written, so the description must not depend on it
    // afterwards.
    DeleteObjectUnlocked(shader);
    WriteSerializedFile(description, out);
}

void WriteOldComputeShaderFile(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    SerializedFixture fixture;
    ComputeShaderWithoutResolved old = MakeOldComputeShader();
    // bigEndian doubles as the swap flag, which gives the data the file's byte order on a
    // little-endian host.
    MakeFixture(old, fixture, bigEndian);
    // With no ComputeShader object to add, type and object are entered by hand. The tree comes
    // from the mirror structs, and both entries must carry class 72 for the data to be read as a
    // ComputeShader.
    description.types.emplace_back();
    description.types.back().typeID = 72;
    description.types.back().tree = fixture.tree;
    FixtureObject entry;
    entry.localID = 2;
    entry.typeID = 72;
    entry.classID = 72;
    entry.data = fixture.data;
    description.objects.push_back(std::move(entry));
    WriteSerializedFile(description, out);
}

void WriteShaderVariantCollectionFile(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    const std::vector<ShaderAssetFixture> shaders = MakeLinkedShaderAssets(10);
    // The shaders join the same description, and the collection below refers to them by localID;
    // at least two are needed.
    AddShaderAssets(description, shaders, 0);

    auto* collection = static_cast<ShaderVariantCollection*>(
        ObjectProducer<ShaderVariantCollection>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(collection);
    collection->SetName("Fixtures/Variants");
    ShaderKeywordSet fog;
    fog.Enable(ShaderKeywordMap::GetOrCreateIndex("FOG_EXP2"));
    ShaderKeywordSet custom;
    custom.Enable(ShaderKeywordMap::GetOrCreateIndex("FIXTURE_KEYWORD"));
    custom.Enable(ShaderKeywordMap::GetOrCreateIndex("FOG_LINEAR"));
    ShaderVariantCollection::ShaderMap& map = collection->GetShaders();
    // Last used before the second map[] call, so it does not matter whether that insertion moves
    // entries.
    VariantInfoSet& first = map[PPtr<Shader>(FixtureReference(0, shaders[0].localID))].variants;
    // The first shader gets three keyword sets (none, one keyword, two keywords) and the second
    // one, four variants in all.
    first.push_back({ShaderKeywordSet(), 0});
    first.push_back({fog, 0});
    first.push_back({custom, 0});
    map[PPtr<Shader>(FixtureReference(0, shaders[1].localID))].variants.push_back({fog, 0});
    AddObjectToDescription(description, *collection, 2);
    DeleteObjectUnlocked(collection);

    // A second collection without shaders covers the empty map.
    auto* empty = static_cast<ShaderVariantCollection*>(
        ObjectProducer<ShaderVariantCollection>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(empty);
    empty->SetName("Fixtures/NoVariants");
    AddObjectToDescription(description, *empty, 3);
    DeleteObjectUnlocked(empty);
    WriteSerializedFile(description, out);
}
