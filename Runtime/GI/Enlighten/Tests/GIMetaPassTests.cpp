#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace
{
class GIMetaPass : public ShaderTest::ShaderRuntimeTest
{
};

TEST_F(GIMetaPass, TheLastMetaPassOfTheActiveSubShader)
{
    using ShaderTest::PassText;
    const std::string meta = PassText("Tags { \"LightMode\" = \"Meta\" }");
    struct Case
    {
        std::string passes;
        int index;
    } cases[] = {
        {PassText("") + meta + PassText("Tags { \"LightMode\" = \"ShadowCaster\" }"), 1},
        {meta + PassText("") + meta, 2},
        {PassText("") + PassText("Tags { \"LightMode\" = \"ForwardBase\" }"), -1},
    };
    for (const Case& c : cases)
    {
        Shader* shader = MakeShader(ShaderTest::ShaderText("M", "SubShader { " + c.passes + "}"));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        int index = -7;
        Corvex::Pass* pass = GetMetaPass(material, index);
        EXPECT_EQ(index, c.index) << c.passes;
        EXPECT_EQ(pass != nullptr, c.index >= 0);
        if (pass != nullptr)
        {
            EXPECT_EQ(pass, shader->GetParsedShader()->GetActiveSubShader().passes[size_t(c.index)]);
        }
        EXPECT_EQ(GetMetaPassIndex(material), c.index);
    }
    int index = 3;
    EXPECT_EQ(GetMetaPass(nullptr, index), nullptr);
    EXPECT_EQ(index, -1);
}
} // namespace
