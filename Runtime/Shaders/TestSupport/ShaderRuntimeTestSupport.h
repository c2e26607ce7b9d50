/*
 * The text helpers nest: GlcoreSubProgram fills PassText, passes go into sub-shaders, and
 * ShaderText wraps these into a whole shader. The ShaderRuntimeTest fixture turns such a text into
 * a bare IntShader with Convert, or into a Shader object with MakeShader. SetUp changes
 * process-wide state (capabilities, names, keywords, tags, the current device, the object model),
 * and TearDown undoes it in an order that matters. Tests then compare the lines recorded by
 * m_Device and the texts from Messages.
 */
#pragma once
// The shared start of the runtime-shader tests: fresh names, keywords and
// tags, the object model with the shader classes, the test device as
// OpenGL core (renderer 17) with the capabilities a desktop device has, and
// helpers that write shader texts with glcore programs named by label.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConversion.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace ShaderTest
{
// A glcore sub-program whose text is labelled; keywords as a blank-separated list.
inline std::string GlcoreSubProgram(const std::string& label, const std::string& keywords = "", const std::string& body = "")
{
    // Label V with keywords "A B" gives: SubProgram "glcore " { Keywords { "A" "B" }  "!!GL3x V"
    // }. The blank inside "glcore " belongs to the name and matches the renderer name SetUp stores
    // in the capabilities.
    std::string out = "SubProgram \"glcore \" { ";
    if (!keywords.empty())
    {
        out += "Keywords { ";
        size_t start = 0;
        while (start < keywords.size())
        {
            // Cuts at single blanks. Two blanks in a row would produce an empty quoted keyword,
            // because the piece between them has length 0.
            size_t end = keywords.find(' ', start);
            if (end == std::string::npos)
                end = keywords.size();
            out += "\"" + keywords.substr(start, end - start) + "\" ";
            // For the last keyword end is the text's size, so start moves past it and the loop
            // stops.
            start = end + 1;
        }
        out += "} ";
    }
    return out + body + " \"!!GL3x " + label + "\" } ";
}

// A pass with one vertex and one fragment variant named vp and fp.
inline std::string PassText(const std::string& state, const std::string& vp = "V", const std::string& fp = "F")
{
    return "Pass { " + state + " Program \"vp\" { " + GlcoreSubProgram(vp) + "} Program \"fp\" { " + GlcoreSubProgram(fp) + "} } ";
}

// A sub-shader of one untagged pass that every test device runs.
inline std::string PassTextFallbackSubShader() { return " SubShader { " + PassText("") + "}"; }

inline std::string ShaderText(const std::string& name, const std::string& subShaders, const std::string& tail = "")
{
    // The tail is placed after the sub-shaders but still inside the shader's closing brace.
    return "Shader \"" + name + "\" { " + subShaders + tail + " }";
}

// Lets a unique_ptr release the shader through VELKA_DELETE with the kMemShader label, where the
// default deleter would use plain delete.
struct IntShaderDeleter
{
    void operator()(Corvex::IntShader* s) const
    {
        if (s != nullptr)
            VELKA_DELETE(s, kMemShader);
    }
};
using IntShaderPtr = std::unique_ptr<Corvex::IntShader, IntShaderDeleter>;

class ShaderRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the first change below, so TearDown can put back the whole structure at
        // once.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.hasMultiplicativeBlend = true;
        gGraphicsCaps.hasBlendSub = true;
        gGraphicsCaps.hasBlendMinMax = true;
        gGraphicsCaps.hasNativeShadowMap = true;
        gGraphicsCaps.hasDeferredRenderLoop = false;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        m_Device.SetOpenGLLevel(13);
        // Names, keywords and tags are global tables; starting them afresh keeps the numbers one
        // test sees independent of the tests run before it.
        ResetPropertyNames();
        ResetShaderKeywords();
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram, &Velka::RegisterClass_Material});
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        m_SavedStencil = gPassStencilAllowed;
    }
    void TearDown() override
    {
        gPassStencilAllowed = m_SavedStencil;
        // Clears the slot MakeMapper may have filled before the object model is reset, so the
        // context does not keep a pointer to a mapper from the old model.
        SetManagerPtrInContext(4, nullptr);
        Shader::CleanupErrorShader();
        ResetObjectModel();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        // Comes after the shader clean-up above, which thus still runs with the test device
        // current. It must happen here at the latest, since m_Device is a member and dies with the
        // fixture.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        ResetPropertyNames();
    }

    // Parses for renderer 17, the number the test device also reports. The parsed form comes back
    // through a reference and is deleted here, while the IntShader passes to the returned pointer.
    // That pointer is null when parsing gives no shader, and Analyze is then skipped.
    IntShaderPtr Convert(const std::string& text, Corvex::ShaderErrors& errors, Shader* owner = nullptr, bool baked = false)
    {
        ParsedShader* parsed = nullptr;
        Corvex::IntShader* s = ParseCorvexText(text.c_str(), text.size(), m_Dependencies, baked, parsed, errors, 17, owner);
        DeleteParsedShader(parsed);
        if (s != nullptr)
            s->Analyze();
        return IntShaderPtr(s);
    }
    IntShaderPtr Convert(const std::string& text)
    {
        Corvex::ShaderErrors errors;
        IntShaderPtr s = Convert(text, errors);
        // An EXPECT does not end the test, so after a failure the caller may still receive a null
        // pointer.
        EXPECT_FALSE(errors.HasErrors()) << text;
        return s;
    }

    Shader* MakeShader(const std::string& text)
    {
        // The cast is unchecked: it relies on 48 being the class number of Shader, one of the
        // classes registered in SetUp.
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        return shader;
    }
    ScriptMapper* MakeMapper()
    {
        // Like MakeShader, with class 94; the mapper is also installed as manager 4, and a second
        // call replaces the first one there.
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        return mapper;
    }

    static std::vector<std::string> Messages(const Corvex::ShaderErrors& errors)
    {
        std::vector<std::string> out;
        for (const auto& e : errors.GetErrors())
            out.push_back(std::to_string(e.line) + (e.warning ? " W " : " E ") + e.message.c_str());
        return out;
    }
    std::vector<std::string> LinesFrom(size_t first) const
    {
        const std::vector<std::string> all = m_Device.Lines();
        // Clamping keeps a start beyond the end valid and gives an empty list. A test can note the
        // line count before a step and pass it here to see just what the step added.
        return std::vector<std::string>(all.begin() + long(std::min(first, all.size())), all.end());
    }

    ShaderTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    ShaderDependencyList m_Dependencies;
    bool m_SavedStencil = true;
    ScopedTextureHooks m_TextureHooks;
};
} // namespace ShaderTest
