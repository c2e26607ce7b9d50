// Materials made from code: from a shader (queue left at -1) and as copies,
// from shader text, per-owner instances and the shared defaults, and the
// property copy between materials.
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
// Checks each way a material can come into being and what it carries over: shader, name, queue,
// keywords, saved values and hashes. Most tests build a shader from text, make materials from it,
// change one side and then compare both. Cached results matter here, so the order of calls does
// too: hashes are read before or after a change on purpose, and the shared default materials keep
// their identity until class cleanup.
class MaterialCreationTest : public ShaderRuntimeTest
{
protected:
    // Both the queue and the gloss value are chosen to be recognisable later: the Transparent
    // queue resolves to 3000, and 0.75 differs from every value the tests set themselves.
    // Fractions such as 0.75 and 0.25 are exact in binary, so plain equality is enough. The second
    // pass gives the shadow caster hash a pass to work on.
    Shader* MakeQueuedShader(const std::string& name)
    {
        return MakeShader("Shader \"" + name + "\" { Properties { _Gloss (\"G\", Float) = 0.75 _Tint (\"T\", Color) = (1, 1, 1, 1) } " +
                          "SubShader { Tags { \"Queue\" = \"Transparent\" } " + PassText("") +
                          PassText("Tags { \"LightMode\" = \"ShadowCaster\" }") + "} }");
    }
};

TEST_F(MaterialCreationTest, FromAShaderTheQueueStaysUnsetUnlikeSetShader)
{
    Shader* s = MakeQueuedShader("Made");
    Velka::Material* made = Velka::Material::CreateMaterial(s, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetInstanceID(), 0);
    EXPECT_STREQ(made->GetName(), "Made");
    EXPECT_EQ(made->GetShader(), s);
    // The custom queue of -1 means no override, so the actual queue falls through to the shader's
    // tag, 3000.
    EXPECT_EQ(made->GetCustomRenderQueue(), -1);
    EXPECT_EQ(made->GetActualRenderQueue(), 3000);
    EXPECT_EQ(made->GetFloat(Corvex::FastPropertyName("_Gloss")), 0.75f);

    // Built by class ID 21 without a shader, so that SetShader is what assigns one. That route
    // writes the shader's 3000 into the custom queue, where creation from a shader leaves -1.
    auto* set = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
    set->SetShader(s);
    EXPECT_EQ(set->GetCustomRenderQueue(), 3000);

    // A plain new material: flags 5, queue -1 and the error shader.
    Velka::Material* plain = Velka::Material::GetDefault();
    EXPECT_EQ(plain->GetGlobalIlluminationFlags(), 5u);
    EXPECT_EQ(plain->GetCustomRenderQueue(), -1);
    EXPECT_EQ(plain->GetShader(), Shader::GetErrorShader());
    EXPECT_EQ(plain->GetHideFlags(), 61);
    EXPECT_EQ(Velka::Material::GetDefault(), plain);
}

TEST_F(MaterialCreationTest, CopiesHashWithTheCopiedKeywords)
{
    Shader* s = MakeQueuedShader("Copied");
    Velka::Material* source = Velka::Material::CreateMaterial(s, 0);
    source->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.25f);
    source->SetCustomRenderQueue(2222);
    source->SetOverrideTag(VelkaStr("RenderType"), VelkaStr("Opaque"));
    // Taken before the keyword is enabled, as the baseline that shows the keyword changes the
    // hash.
    const uint32_t plainCaster = source->GetShadowCasterHash();
    source->EnableKeyword(VelkaStr("SHADOWS_DEPTH"));
    const uint32_t keyedCaster = source->GetShadowCasterHash();
    Velka::Material* copy = Velka::Material::CreateMaterial(*source, 0);
    EXPECT_EQ(copy->GetShader(), s);
    EXPECT_EQ(copy->GetFloat(Corvex::FastPropertyName("_Gloss")), 0.25f);
    EXPECT_EQ(copy->GetCustomRenderQueue(), 2222);
    EXPECT_EQ(copy->GetShaderKeywords(), VelkaStr("SHADOWS_DEPTH"));
    EXPECT_EQ(copy->GetOverrideTag(Corvex::ShaderTagToID("RenderType")), Corvex::ShaderTagToID("Opaque"));
    // Has to come before the first hash read on the copy, since it looks at the state the copy
    // starts in.
    EXPECT_TRUE(copy->AreHashesDirty());
    EXPECT_EQ(copy->GetShadowCasterHash(), keyedCaster);
    EXPECT_NE(keyedCaster, plainCaster) << "the caster's hash reads the keywords";
    EXPECT_EQ(copy->ComputeCRC(), source->ComputeCRC());
}

TEST_F(MaterialCreationTest, InstancesBelongToTheirOwnerAndAreIndependent)
{
    Shader* s = MakeQueuedShader("Mat");
    Velka::Material* source = Velka::Material::CreateMaterial(s, 0);
    source->EnableKeyword(VelkaStr("POINT"));
    source->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.5f);
    Velka::Material* owner = Velka::Material::CreateMaterial(s, 0); // any object owns it
    LogCapture log;
    Velka::Material* instance = Velka::Material::GetInstantiatedMaterial(source, *owner, false);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, source);
    // The player's world is always playing: no edit-mode error.
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_STREQ(instance->GetName(), "Mat (Instance)");
    EXPECT_EQ(instance->GetOwner().GetInstanceID(), owner->GetInstanceID());
    EXPECT_EQ(instance->GetShader(), s);
    EXPECT_EQ(instance->GetShaderKeywords(), VelkaStr("POINT"));
    EXPECT_EQ(instance->GetFloat(Corvex::FastPropertyName("_Gloss")), 0.5f);
    // Equal only while both sides still hold the same state; the edits below come after this
    // check.
    EXPECT_EQ(instance->GetStateKeyHash(), source->GetStateKeyHash());
    // Asking again with the instance gives it back; nothing new is made.
    EXPECT_EQ(Velka::Material::GetInstantiatedMaterial(instance, *owner, true), instance);
    // Later changes stay on their side.
    instance->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.125f);
    EXPECT_EQ(source->GetFloat(Corvex::FastPropertyName("_Gloss")), 0.5f);
    // The opposite direction: the source loses its keyword after the instance was made, and the
    // instance still has POINT.
    source->DisableKeyword(VelkaStr("POINT"));
    EXPECT_EQ(instance->GetShaderKeywords(), VelkaStr("POINT"));
    EXPECT_NE(instance->GetProperties(), source->GetProperties());
}

TEST_F(MaterialCreationTest, FromStringAndTheDefaultDiffuse)
{
    // The 4 ends up as the hide flags of the shader compiled from the text, checked below.
    Velka::Material* m = Velka::Material::CreateMaterialFromString(ShaderText("Texty", "SubShader { " + PassText("") + "}").c_str(), 4);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->GetName(), "Texty");
    EXPECT_TRUE(m->GetShader()->IsSupported());
    EXPECT_EQ(m->GetShader()->GetHideFlags(), 4);
    EXPECT_FALSE(m->GetShader()->IsPersistent());

    // Without a "Standard" shader the default diffuse material draws with the error shader.
    Velka::Material* diffuse = Velka::Material::GetDefaultDiffuseMaterial();
    EXPECT_EQ(diffuse->GetShader(), Shader::GetErrorShader());
    EXPECT_EQ(diffuse->GetHideFlags(), 61);
    // A second request returns the same object, so callers share one material and a change through
    // one pointer is seen by all.
    EXPECT_EQ(Velka::Material::GetDefaultDiffuseMaterial(), diffuse);
}

TEST_F(MaterialCreationTest, DefaultDiffuseFindsStandardThroughTheMapper)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* standard = MakeShader(ShaderText("Standard", "SubShader { " + PassText("") + "}"));
    // Registered before the default is first requested, because later requests return the material
    // already made.
    mapper->AddShader(*standard);
    Velka::Material* diffuse = Velka::Material::GetDefaultDiffuseMaterial();
    EXPECT_EQ(diffuse->GetShader(), standard);
    EXPECT_STREQ(diffuse->GetName(), "Standard");
    // Class cleanup forgets both shared materials.
    Velka::Material::CleanupClass();
    // Cleanup is paired with a new initialisation before the class is used again. The old pointer
    // is only compared from here on, never dereferenced.
    Velka::Material::InitializeClass();
    Shader* other = MakeShader(ShaderText("Standard", "SubShader { " + PassText("") + "}"));
    mapper->AddShader(*other);
    EXPECT_NE(Velka::Material::GetDefaultDiffuseMaterial(), diffuse);
}

TEST_F(MaterialCreationTest, CopyPropertiesKeepsTheOwnShader)
{
    Shader* a = MakeQueuedShader("A");
    Shader* b = MakeShader("Shader \"B\" { Properties { _Other (\"O\", Float) = 3 } SubShader { " + PassText("") + "} }");
    Velka::Material* from = Velka::Material::CreateMaterial(a, 0);
    from->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.5f);
    from->EnableKeyword(VelkaStr("SPOT"));
    Velka::Material* to = Velka::Material::CreateMaterial(b, 0);
    // The result is dropped on purpose: reading the hash settles it, so the dirty check at the end
    // reflects the copy and not the creation.
    to->GetStateKeyHash();
    to->CopyPropertiesFromMaterial(*from);
    EXPECT_EQ(to->GetShader(), b);
    // Shader B declares no _Gloss, yet the value arrives: saved properties are copied whether or
    // not the target's shader knows them.
    EXPECT_EQ(to->GetFloat(Corvex::FastPropertyName("_Gloss")), 0.5f);
    // The saved floats are replaced, not merged, so B's own _Other entry is gone after the copy.
    EXPECT_EQ(to->GetSavedProperties().m_Floats.count(Corvex::FastPropertyName("_Other")), 0u);
    EXPECT_EQ(to->GetShaderKeywords(), VelkaStr("SPOT"));
    EXPECT_TRUE(to->AreHashesDirty());
    EXPECT_TRUE(to->ArePropertiesDirty());
}
} // namespace ShaderTest
