// Parse-record conversion: messages, dropped passes and sub-programs, the
// state rules, default properties, constant buffers and UsePass.
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{

using ShaderConversionTest = ShaderRuntimeTest;

// A UsePass naming an absent shader costs its whole sub-shader without a message of its own, while
// a malformed UsePass name logs an error and the usable sub-shader still converts. When nothing is
// left, Fallback Off also silences the unsupported warning.
TEST_F(ShaderConversionTest, MessagesOfTheConversion)
{
    const std::string usable = "SubShader { " + PassText("") + "}";
    struct Case
    {
        const char* what;
        std::string text;
        bool converts;
        std::vector<std::string> messages;
    };
    // One character over the limit of 255. The pass part "P" is valid, so only the length of the
    // shader name can cause the error.
    const std::string longName(256, 'n');
    const Case cases[] = {
        {"self fallback", ShaderText("Self", usable, " Fallback \"Self\""), true, {"0 W can't fallback to the same shader name 'Self'"}},
        {"missing UsePass shader drops the sub-shader",
         ShaderText("Use", "SubShader { UsePass \"Missing/PASS\" }"),
         false,
         {"-1 W Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"}},
        {"UsePass without a slash",
         ShaderText("Use", "SubShader { UsePass \"NoSlash\" }" + usable),
         true,
         {"-1 E UsePass: unable to separate shader/passname part in 'NoSlash'"}},
        {"UsePass with a leading slash",
         ShaderText("Use", "SubShader { UsePass \"/PASS\" }" + usable),
         true,
         {"-1 E UsePass: unable to separate shader/passname part in '/PASS'"}},
        {"UsePass shader name over 255 characters",
         ShaderText("Use", "SubShader { UsePass \"" + longName + "/P\" }" + usable),
         true,
         {"-1 E UsePass: unable to separate shader/passname part in '" + longName + "/P'"}},
        {"nothing left with fallback off", ShaderText("Off", "SubShader { UsePass \"Missing/P\" }", " Fallback Off"), false, {}},
    };
    for (const Case& c : cases)
    {
        Corvex::ShaderErrors errors;
        IntShaderPtr s = Convert(c.text, errors);
        EXPECT_EQ(s != nullptr, c.converts) << c.what;
        // The whole list is compared, so an unexpected extra message fails just as a missing one
        // does.
        EXPECT_EQ(Messages(errors), c.messages) << c.what;
    }
}

// The text fails like the missing UsePass case above. Passing in a Shader that was made in code is
// what switches the warning to the wording about the Material constructor.
TEST_F(ShaderConversionTest, UnsupportedWarningNamesRunTimeShaders)
{
    const std::string text = ShaderText("RunTime", "SubShader { UsePass \"Missing/P\" }");
    auto* runTime = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    Corvex::ShaderErrors errors;
    EXPECT_FALSE(Convert(text, errors, runTime));
    EXPECT_EQ(Messages(errors),
              (std::vector<std::string>{
                  "-1 W Shader is not supported. Are you creating a fixed function shader using Material(string) constructor?"}));
}

// The offset is dropped only for the exact pair 1, 1 in a shadow caster: 1, 2 stays, and so does
// 1, 1 in another pass. Lighting On adds the Vertex tag only where the pass names no light mode,
// even when the tag is written after it.
TEST_F(ShaderConversionTest, PassStateRules)
{
    struct Case
    {
        const char* what;
        std::string state;
        bool deferredCaps;
        int passes;
        // Offset lists the slope factor first and the constant second, so "Offset 1, 2" gives bias
        // 2 and slope 1.
        float bias, slope;
        // Light modes are recognised whatever their case: "SHADOWcaster" loses its offset like
        // "ShadowCaster" would. The expected tag is looked up from the spelling used in the text.
        const char* lightMode; // nullptr: no tag
    };
    const Case cases[] = {
        {"shadow caster loses offset 1, 1", "Tags { \"LightMode\" = \"SHADOWcaster\" } Offset 1, 1", false, 1, 0, 0, "SHADOWcaster"},
        {"shadow caster keeps offset 1, 2", "Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 2", false, 1, 2, 1, "ShadowCaster"},
        {"other passes keep offset 1, 1", "Offset 1, 1", false, 1, 1, 1, nullptr},
        {"lighting on tags Vertex", "Lighting On", false, 1, 0, 0, "Vertex"},
        {"lighting on keeps a light mode", "Lighting On Tags { \"LightMode\" = \"FORWARDBASE\" }", false, 1, 0, 0, "FORWARDBASE"},
        {"deferred dropped without deferred shading", "Tags { \"LightMode\" = \"deferred\" }", false, 0, 0, 0, nullptr},
        {"deferred kept with deferred shading", "Tags { \"LightMode\" = \"Deferred\" }", true, 1, 0, 0, "Deferred"},
    };
    for (const Case& c : cases)
    {
        // The capability is read during conversion, so it is set before Convert, and in each
        // round, to undo what the previous case left.
        gGraphicsCaps.hasDeferredRenderLoop = c.deferredCaps;
        // The second sub-shader lets the conversion succeed even when the tested pass is dropped;
        // without it the first deferred case would have no shader to inspect.
        IntShaderPtr s = Convert(ShaderText("State", "SubShader { " + PassText(c.state) + "}" + PassTextFallbackSubShader()));
        ASSERT_TRUE(s) << c.what;
        // A sub-shader left without passes is removed: only the fallback one stays.
        ASSERT_EQ(s->subShaders.size(), c.passes == 0 ? 1u : 2u) << c.what;
        // Index 0 is now the fallback sub-shader, whose state says nothing about the case.
        if (c.passes == 0)
            continue;
        ASSERT_EQ(s->subShaders[0]->passCount, c.passes) << c.what;
        const Corvex::Pass& pass = *s->subShaders[0]->passes[0];
        EXPECT_EQ(pass.StateValue(Corvex::kPassDepthBias).constant, c.bias) << c.what;
        EXPECT_EQ(pass.StateValue(Corvex::kPassSlopeDepthBias).constant, c.slope) << c.what;
        const auto mode = pass.GetTags().find(Corvex::kShaderTagLightMode);
        if (c.lightMode == nullptr)
            EXPECT_EQ(mode, pass.GetTags().end()) << c.what;
        else
        {
            ASSERT_NE(mode, pass.GetTags().end()) << c.what;
            EXPECT_EQ(mode->second, Corvex::ShaderTagToID(c.lightMode)) << c.what;
        }
    }
}

TEST_F(ShaderConversionTest, SubProgramsDroppedAndCompiled)
{
    // The first listed sub-program is for native shadow maps only.
    gGraphicsCaps.hasNativeShadowMap = false;
    // Of the three candidates, VN needs native shadow maps, V1 is usable, and the last is labelled
    // glcore but holds a text of another kind. One is dropped for the capability and one for its
    // text, which leaves V1.
    const std::string vp =
        GlcoreSubProgram("VN", "SHADOWS_NATIVE") + GlcoreSubProgram("V1") + "SubProgram \"glcore \" { \"vs_4_0 other kind\" } ";
    m_Device.ClearLog();
    IntShaderPtr s =
        Convert(ShaderText("Drop", "SubShader { Pass { Program \"vp\" { " + vp + "} Program \"fp\" { " + GlcoreSubProgram("F") + "} } }"));
    ASSERT_TRUE(s);
    const Corvex::ShaderProgram* program = s->subShaders[0]->passes[0]->GetProgram(kShaderVertex);
    ASSERT_EQ(program->GetSubProgramCount(), 1u);
    EXPECT_EQ(ShaderTestDevice::LabelOf(program->GetSubProgramAt(0)->GetSource()), "V1");
    // Nothing of the vertex program was compiled: its first sub-program was skipped.
    const std::vector<std::string> lines = m_Device.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram V1"), 0);
    // The fragment program's first sub-program is kept, so it is compiled during the conversion.
    // The early compile depends on the first one listed, not on the first one that remains.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram F"), 1);
    // The debug name is the shader's name from the text.
    EXPECT_EQ(program->GetSubProgramAt(0)->GetDebugName(), VelkaStr("Drop"));
}

TEST_F(ShaderConversionTest, ConstantBuffersAndChannels)
{
    const std::string body =
        "Bind \"normal\" Normal ConstBuffer \"$Globals\" 20 Vector 0 [_Tint] Matrix 4 [_M] BindCB \"$Globals\" 3 ConstBuffer \"Other\" 48";
    m_Device.ClearLog();
    IntShaderPtr s = Convert(ShaderText("CB", "SubShader { Pass { Program \"vp\" { " + GlcoreSubProgram("V", "", body) +
                                                  "} Program \"fp\" { " + GlcoreSubProgram("F") + "} } }"));
    ASSERT_TRUE(s);
    const Corvex::SubProgram& sub = *s->subShaders[0]->passes[0]->GetProgram(kShaderVertex)->GetSubProgramAt(0);
    const auto& buffers = sub.GetParameters().GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    // The declared 20 bytes are rounded up to the next multiple of 16, which is 32. The 48 of the
    // second buffer is already a multiple and stays.
    EXPECT_EQ(buffers[0].size, 32);
    EXPECT_EQ(buffers[0].bindIndex, 3);
    EXPECT_EQ(buffers[0].values.size(), 2u);
    EXPECT_EQ(buffers[1].size, 48);
    // No BindCB names "Other", and -1 marks a buffer without a binding.
    EXPECT_EQ(buffers[1].bindIndex, -1);
    // The device log identifies a buffer by the index of its name, which is not known in advance,
    // so the expected lines are built from these two values.
    const int globals = Corvex::FastPropertyName("$Globals").index;
    const int other = Corvex::FastPropertyName("Other").index;
    std::vector<std::string> registered;
    // Other device calls are logged as well, so only the registrations are kept. Comparing them as
    // a list also checks that they come in the order of declaration.
    for (const std::string& line : m_Device.Lines())
        if (line.rfind("RegisterConstantBuffer", 0) == 0)
            registered.push_back(line);
    EXPECT_EQ(registered, (std::vector<std::string>{"RegisterConstantBuffer " + std::to_string(globals) + " 32",
                                                    "RegisterConstantBuffer " + std::to_string(other) + " 48"}));
    // An explicit binding replaces the default vertex binding.
    EXPECT_EQ(sub.GetChannels().targetMap, 1u << 2);
    EXPECT_EQ(s->subShaders[0]->passes[0]->GetProgramProperties().byteTotal, 16 + 68);
}

TEST_F(ShaderConversionTest, EachRendererReceivesItsOwnSubProgram)
{
    // The parser's platform filter keeps every sub-program for some
    // renderers (Direct3D 12 among them); the conversion then drops the
    // programs of other devices by their text, so what the renderer draws
    // with is decided by both.
    struct Case
    {
        int renderer;
        int featureLevel;
        const char* vertex;
        const char* fragment;
    };
    // Renderers 18 and 2 must end up with the same d3d11 pair, whichever of the two filters
    // removes the other programs.
    const Case cases[] = {
        {18, 5, "d3d11-v", "d3d11-p"},
        {2, 5, "d3d11-v", "d3d11-p"},
        {1, 0, "d3d9-v", "d3d9-p"},
        {17, 0, "glcore-v", "glcore-p"},
    };
    auto sub = [](const char* platform, const char* text) { return std::string("SubProgram \"") + platform + "\" { \"" + text + "\" } "; };
    // Both listing orders are tried because a choice that simply took the first program left would
    // be right in one order and wrong in the other.
    for (const bool d3dFirst : {false, true})
    {
        std::string vp, fp;
        if (d3dFirst)
        {
            vp = sub("d3d11 ", "vs_4_0 d3d11-v") + sub("d3d9 ", "vs_3_0 d3d9-v") + sub("glcore ", "!!GL3x glcore-v");
            fp = sub("d3d11 ", "ps_4_0 d3d11-p") + sub("d3d9 ", "ps_3_0 d3d9-p") + sub("glcore ", "!!GL3x glcore-p");
        }
        else
        {
            vp = sub("glcore ", "!!GL3x glcore-v") + sub("d3d9 ", "vs_3_0 d3d9-v") + sub("d3d11 ", "vs_4_0 d3d11-v");
            fp = sub("glcore ", "!!GL3x glcore-p") + sub("d3d9 ", "ps_3_0 d3d9-p") + sub("d3d11 ", "ps_4_0 d3d11-p");
        }
        const std::string text =
            ShaderText("Platforms", "SubShader { Pass { Program \"vp\" { " + vp + "} Program \"fp\" { " + fp + "} } }");
        for (const Case& c : cases)
        {
            m_Device.SetRenderer(GfxDeviceRenderer(c.renderer));
            // The capabilities are global and carry over between rounds, so the level is set each
            // time, 0 included, before the text is parsed.
            gGraphicsCaps.d3d11.featureLevel = c.featureLevel;
            Corvex::ShaderErrors errors;
            ParsedShader* parsed = nullptr;
            // The parser is called directly here so that the renderer number can be passed in.
            IntShaderPtr s(ParseCorvexText(text.c_str(), text.size(), m_Dependencies, false, parsed, errors, c.renderer, nullptr));
            // The parse record belongs to the caller. The converted shader does not depend on it,
            // since it is used below after the record is gone.
            DeleteParsedShader(parsed);
            ASSERT_TRUE(s) << c.renderer;
            s->Analyze();
            Corvex::Pass& pass = *s->subShaders[0]->passes[0];
            // Starts out null for each shader type, so a stage that gets no program is caught by
            // the checks below.
            Corvex::SubProgram* chosen[kShaderTypeCount] = {};
            pass.ChooseSubPrograms(ShaderKeywordSet(), nullptr, chosen);
            ASSERT_NE(chosen[kShaderVertex], nullptr) << c.renderer;
            ASSERT_NE(chosen[kShaderFragment], nullptr) << c.renderer;
            // The label is what follows the first word of the program text, so "vs_4_0 d3d11-v"
            // gives "d3d11-v" and tells which listed sub-program was really used.
            EXPECT_EQ(static_cast<const TestGpuProgram*>(chosen[kShaderVertex]->GetGpuProgram())->m_Label, c.vertex)
                << c.renderer << (d3dFirst ? " Direct3D first" : " OpenGL first");
            EXPECT_EQ(static_cast<const TestGpuProgram*>(chosen[kShaderFragment]->GetGpuProgram())->m_Label, c.fragment)
                << c.renderer << (d3dFirst ? " Direct3D first" : " OpenGL first");
        }
    }
}

TEST_F(ShaderConversionTest, DefaultPropertiesAndColourFlags)
{
    IntShaderPtr s =
        Convert(ShaderText("Props",
                           "Properties { _Color (\"c\", Color) = (1, 0.5, 0.25, 1) [Gamma] _V (\"v\", Vector) = (1, 2, 3, 4) "
                           "_P (\"p\", Vector) = (5, 6, 7, 8) _F (\"f\", Range(0, 2)) = 1.5 _MainTex (\"t\", 2D) = \"white\" {} }"
                           "SubShader { " +
                               PassText("") + "}",
                           " CustomEditor \"Ed\""));
    ASSERT_TRUE(s);
    const Corvex::PropertySheet& sheet = *s->defaultProperties;
    // Meant only for names declared in the Properties block, as the index found is used without a
    // check.
    const auto flagOf = [&](const char* n) { return sheet.GetFlags()[size_t(sheet.FindPropertyIndex(Corvex::FastPropertyName(n)))]; };
    EXPECT_EQ(flagOf("_Color") & Corvex::kPropertyFlagColor, Corvex::kPropertyFlagColor);
    // A Vector counts as a colour only with the [Gamma] attribute: _V has it, while _P, of the
    // same type, does not.
    EXPECT_EQ(flagOf("_V") & Corvex::kPropertyFlagColor, Corvex::kPropertyFlagColor);
    EXPECT_EQ(flagOf("_P") & Corvex::kPropertyFlagColor, 0);
    // 1.5 is exact in binary, so the float can be compared without a tolerance.
    EXPECT_EQ(*sheet.GetValueAt<float>(sheet.FindFloatOffset(Corvex::FastPropertyName("_F"))), 1.5f);
    const Corvex::TextureProperty* tex = sheet.FindTextureEntry(Corvex::FastPropertyName("_MainTex"));
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->texEnv->declaredDimension, 2);
    // The default texture is stored as the index of the name "white", not as a texture.
    EXPECT_EQ(tex->texEnv->defaultName, Corvex::FastPropertyName("white").index);
    EXPECT_EQ(s->customName, VelkaStr("Ed"));
    // A material's sheet starts as a copy.
    Corvex::PropertySheet* copy = s->CreatePropertySheet(kMemShader);
    EXPECT_EQ(copy->GetPropertyCount(), sheet.GetPropertyCount());
    // DropReference returns true when the last reference is gone. The caller then deletes the
    // sheet, with the same memory label it was created with.
    if (copy->DropReference())
        VELKA_DELETE(copy, kMemShader);
}
} // namespace ShaderTest
