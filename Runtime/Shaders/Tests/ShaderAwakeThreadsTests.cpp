// A loading thread wakes shaders that fell to the error shader while the
// main thread keeps drawing with other shaders: the thread drops only the
// error shader's references of the shaders it wakes, and the main thread
// parses them again on their next lookup.
#include <thread>

#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
using ShaderThreadsAwakeTest = ShaderRuntimeTest;

TEST_F(ShaderThreadsAwakeTest, ThreadedAwakeWhileTheMainThreadSetsUpPasses)
{
    constexpr int kShaders = 16;
    std::vector<Shader*> failed;
    std::vector<Shader*> drawn;
    for (int i = 0; i < kShaders; ++i)
    {
        failed.push_back(MakeShader(ShaderText("Failed" + std::to_string(i), "SubShader { Pass { } }")));
        drawn.push_back(MakeShader(ShaderText("Drawn" + std::to_string(i), "SubShader { " + PassText("ZWrite Off") + "}")));
    }
    std::vector<Corvex::IntShader*> own;
    for (Shader* s : drawn)
        own.push_back(s->GetParsedShader());
    for (Shader* s : failed)
        ASSERT_EQ(s->GetParsedShader(), Corvex::GetErrorIntShader());

    std::thread loader([&] {
        for (Shader* s : failed)
            s->AwakeFromLoadThreaded();
        for (Shader* s : drawn)
            s->AwakeFromLoadThreaded();
    });
    int applied = 0;
    for (int round = 0; round < 50; ++round)
        for (Shader* s : drawn)
        {
            s->GetParsedShader()->GetActiveSubShader().passes[0]->ApplyPass(0, nullptr, GetDefaultPassContext(), s);
            applied += s->IsSupported() ? 1 : 0;
            m_Device.ClearLog();
        }
    loader.join();

    EXPECT_EQ(applied, 50 * kShaders);
    for (int i = 0; i < kShaders; ++i)
    {
        EXPECT_EQ(drawn[size_t(i)]->GetParsedShader(), own[size_t(i)]) << i;
        EXPECT_FALSE(drawn[size_t(i)]->NeedsParsing()) << i;
        EXPECT_EQ(failed[size_t(i)]->GetParsedShader(), nullptr) << i;
        ASSERT_TRUE(failed[size_t(i)]->NeedsParsing()) << i;
        failed[size_t(i)]->ParseShaderIfNeeded();
        EXPECT_EQ(failed[size_t(i)]->GetParsedShader(), Corvex::GetErrorIntShader()) << i;
    }
}
} // namespace ShaderTest
