// VelkaEngine.ComputeShader, VelkaEngine.ComputeBuffer and
// VelkaEngine.ShaderVariantCollection on the real runtime, over the
// recording compute device: what scripts hand the device, and that bad
// kernel indices, null names and null or released buffers do nothing.
// Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/TestSupport/ComputeTestDevice.h"
#include "TestSupport/ConsoleCapture.h"

namespace computebindingstest
{
// Installs the device and the compute capability globally before the object model and the script
// runtime start. The device is the caller's local, so it has to stay alive until the test has
// finished with scripting. The result is the runtime's own start result, which callers assert
// before they run a probe.
bool StartComputeScripting(ShaderTest::ComputeTestDevice& device)
{
    SetGfxDevice(&device);
    gGraphicsCaps.hasComputeShader = true;
    StartObjectModel({&RegisterClass_Shader, &RegisterClass_ComputeShader, &RegisterClass_ShaderVariantCollection});
    Object::CallInitializeClass();
    Corvex::InitializePropertyNames();
    return MonoTestRuntime::Start();
}

// A wrapper of the engine class bound to the object (the tests start no
// script manager, whose class table would make one).
MonoObject* WrapperOf(Object* object, const char* className)
{
    MonoObject* wrapper = scripting_object_new(scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className));
    return Scripting::ConnectScriptingWrapperToObject(wrapper, object);
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const char* prefix)
{
    // Lines are kept in log order and repeats stay, so the result's size counts the calls as well
    // as showing them.
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}
} // namespace computebindingstest

TEST(ComputeBindings, BuffersUploadWholeElementsAndReleasedOnesDoNothing)
{
    // The string repeats the suite and test name of the TEST line above, so a rename has to change
    // both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ComputeBindings.BuffersUploadWholeElementsAndReleasedOnesDoNothing");
    ShaderTest::ComputeTestDevice device;
    ASSERT_TRUE(computebindingstest::StartComputeScripting(device));
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ComputeProbe", "Buffers", nullptr), "10|16|0");
    const std::vector<std::string> lines = device.Lines();
    // Asserted, not expected: the indexing below reads up to lines[6] and must not run on a
    // shorter log.
    ASSERT_EQ(lines.size(), 9u);
    // The id sits between the prefix, 20 characters with its space, and the next space. With that
    // space at 22, two characters are taken from position 20.
    const std::string b = lines[0].substr(std::string("CreateComputeBuffer ").size(), lines[0].find(' ', 20) - 20);
    EXPECT_EQ(lines[0], "CreateComputeBuffer " + b + " count=10 stride=16 flags=0");
    // 96 bytes are six elements of stride 16, a part of the buffer; the read on the next line
    // covers all ten, 10 * 16 = 160.
    EXPECT_EQ(lines[1], "SetComputeBufferData " + b + " size=96");
    EXPECT_EQ(lines[2], "GetComputeBufferData " + b + " size=160");
    EXPECT_EQ(computebindingstest::Matching(lines, "CopyComputeBufferCount").size(), 1u) << "only the append buffer copies";
    EXPECT_NE(lines[4].find("offset=8"), std::string::npos) << lines[4];
    // The order matters here: the buffer is destroyed before its id is given back.
    EXPECT_EQ(lines[5], "DestroyComputeBuffer " + b);
    EXPECT_EQ(lines[6], "FreeComputeBufferID " + b);
    FinishNewTestProcess();
}

TEST(ComputeBindings, ScriptsSetValuesAndBuffersAndDispatchOnlyGoodKernels)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ComputeBindings.ScriptsSetValuesAndBuffersAndDispatchOnlyGoodKernels");
    ShaderTest::ComputeTestDevice device;
    ASSERT_TRUE(computebindingstest::StartComputeScripting(device));
    auto* shader = static_cast<ComputeShader*>(Object::Produce(72, 0, kMemBaseObject, kObjectCreationLocked));
    ComputeShaderVariant v;
    v.targetRenderer = 2;
    ComputeShaderCB cb;
    cb.name = Corvex::PropertyNameToIndex("CB0");
    cb.byteSize = 16;
    // The layout fills the 16 bytes exactly: x at 0, twice as two floats at 4 and 8, z at 12. The
    // reads at the end of the test depend on these offsets.
    for (const auto& [name, offset] : {std::pair{"x", 0}, std::pair{"twice", 4}, std::pair{"z", 12}})
    {
        ComputeShaderParam p;
        p.name = Corvex::PropertyNameToIndex(name);
        p.offset = offset;
        cb.params.push_back(p);
    }
    v.constantBuffers.push_back(cb);
    ComputeShaderKernel k;
    k.name = Corvex::PropertyNameToIndex("A");
    k.code.push_back('a');
    ComputeShaderResource cbRef;
    // The kernel refers to its constant buffer by name index, so this must be the same index as
    // cb.name.
    cbRef.name = cb.name;
    k.cbs.push_back(cbRef);
    ComputeShaderResource data;
    data.name = Corvex::PropertyNameToIndex("_Data");
    // A slot other than 0, so that inSlots=[3] below can only come from the bind point and not
    // from the position in the list.
    data.bindPoint = 3;
    k.inBuffers.push_back(data);
    ComputeShaderResource result;
    result.name = Corvex::PropertyNameToIndex("_Result");
    k.outBuffers.push_back(result);
    v.kernels.push_back(k);
    // push_back stores a copy, so the variant has to be complete here; later changes to v would
    // not reach the shader.
    shader->GetVariants().push_back(v);
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Drops whatever loading the shader logged, so that the lines matched below come from the
    // script's calls.
    device.ClearLog();

    // A reference argument is passed as the object pointer itself, not as the address of a
    // variable holding it.
    void* arguments[] = {computebindingstest::WrapperOf(shader, "ComputeShader")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ComputeProbe", "Dispatch", arguments), "0|-1|-1");
    const std::vector<std::string> dispatches = computebindingstest::Matching(device.Lines(), "DispatchComputeProgram");
    // The whole list is compared, so a dispatch recorded for a bad kernel index would fail as an
    // extra line. The shader has one kernel, which makes 0 the only good index.
    EXPECT_EQ(dispatches, std::vector<std::string>{"DispatchComputeProgram P1 1 2 3"});
    const std::vector<std::string> resources = computebindingstest::Matching(device.Lines(), "UpdateComputeResources");
    ASSERT_EQ(resources.size(), 1u);
    const std::string created = computebindingstest::Matching(device.Lines(), "CreateComputeBuffer")[0];
    // The id is cut out as in the buffer test, 20 being the length of the prefix with its space.
    const std::string id = created.substr(20, created.find(' ', 20) - 20);
    EXPECT_NE(resources[0].find("in=[" + id + "] inSlots=[3]"), std::string::npos) << resources[0];
    EXPECT_NE(resources[0].find("out=[0]"), std::string::npos) << "a null buffer set nothing: " << resources[0];
    // x, twice (two floats) and z landed in the one buffer: it was dirty.
    EXPECT_EQ(computebindingstest::Matching(device.Lines(), "UpdateComputeConstantBuffers")[0].rfind(
                  "UpdateComputeConstantBuffers 1 dirty=1 ", 0),
              0u);
    float x, second, z;
    // The floats are copied out of the raw bytes at the layout's offsets. Offset 8 is the second
    // half of twice, 4 + 4, which shows that both floats of the pair arrived.
    std::memcpy(&x, shader->GetConstantBufferData(), 4);
    std::memcpy(&second, shader->GetConstantBufferData() + 8, 4);
    std::memcpy(&z, shader->GetConstantBufferData() + 12, 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(second, 2.0f);
    // The smallest float above zero is about 1.4e-45, bit pattern 1, so 2.8e-45 is bit pattern 2:
    // the integer 2 stored unconverted. A converted value would read 2.0.
    EXPECT_EQ(z, 2.8e-45f) << "SetInt stores the integer's bytes";
    FinishNewTestProcess();
}

TEST(ComputeBindings, CollectionsFromScriptsRefuseBadVariantsAndCountShaders)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ComputeBindings.CollectionsFromScriptsRefuseBadVariantsAndCountShaders");
    ShaderTest::ComputeTestDevice device;
    ASSERT_TRUE(computebindingstest::StartComputeScripting(device));
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    void* arguments[] = {computebindingstest::WrapperOf(shader, "Shader")};
    // Holds the console output of the script call; the text is not compared, the answer string
    // alone decides.
    ConsoleCapture console;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("ComputeProbe", "Collection", arguments),
              "True|False|True|False|False|True|1|2|True|True|False|1|0");
    console.Finish();
    FinishNewTestProcess();
}
