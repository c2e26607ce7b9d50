/*
 * Runs one parse of shader text from set-up to clean-up and decides which sub-programs a renderer
 * skips. ParseCorvexRecords fills the global context, starts the scanner, runs the grammar, then
 * takes the result out and frees what is left. The parse reaches the record, the message list and
 * the waiting programs through gCorvexParse, so it must be set before the scanner starts and
 * emptied after it ends.
 */
#include "Runtime/Shaders/ShaderTextParser.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParseContext.h"

int corvex_yyparse();

VelkaStr gCurrentShaderName;
CorvexParseContext gCorvexParse;

void CorvexParseError(const char* text)
{
    if (gCorvexParse.errors == nullptr)
        return;
    // Longer texts are cut: the prefix takes 13 characters and the ending zero one, which leaves
    // 498 for the text.
    char buf[512];
    std::snprintf(buf, sizeof(buf), "Parse error: %s", text);
    gCorvexParse.errors->AddShaderError(buf, gCorvexLine, false);
}

void CorvexClearPendingPrograms()
{
    for (ParsedProgram*& p : gCorvexParse.pendingPrograms)
    {
        delete p;
        p = nullptr;
    }
}

bool IsSubProgramForOtherPlatform(int rendererType, const char* platform)
{
    if (platform == nullptr)
        return false;
    // A plain, case-sensitive search, so the word may stand anywhere in the platform text.
    auto has = [platform](const char* word) { return std::strstr(platform, word) != nullptr; };
    switch (rendererType)
    {
    case kGfxRendererOpenGL: return !has("opengl");
    case kGfxRendererD3D9: return !has("d3d9");
    case kGfxRendererD3D11:
        // Feature levels 0-2 are 9.1, 9.2 and 9.3.
        if (gGraphicsCaps.d3d11.featureLevel <= 2)
            return !(has("d3d11") && has("_9x"));
        return !has("d3d11");
    case 3: return !has("ps3");
    case 6: return !has("xbox360");
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
    {
        const GraphicsCapsGL& gl = gGraphicsCaps.gl;
        int count = gl.shaderRendererNameCount < GraphicsCapsGL::kMaxShaderRendererNames ? gl.shaderRendererNameCount
                                                                                         : GraphicsCapsGL::kMaxShaderRendererNames;
        for (int i = 0; i < count; ++i)
            if (gl.shaderRendererNames[i] && has(gl.shaderRendererNames[i]))
                return false;
        return true;
    }
    case 12: return !has("psp2");
    case 13: return !has("ps4");
    case 14: return !has("xboxone");
    default: return false;
    }
}

ParsedShader* ParseCorvexRecords(const char* text, size_t length, int rendererType, Corvex::ShaderErrors& errors)
{
    if (text == nullptr)
        length = 0;
    // Passes over a UTF-8 byte order mark, so the scanner does not meet it.
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }

    Corvex::ParseContextStack* stack = Corvex::GetParseContextStack();
    gCorvexParse = CorvexParseContext();
    gCorvexParse.renderer = rendererType;
    gCorvexParse.errors = &errors;
    gCorvexParse.shader = new ParsedShader;
    stack->Push(new ParsedState);
    gCurrentShaderName.clear();
    gCurrentShaderName.reserve(99);
    gCorvexLine = 1;

    // Stays a failure when the scanner cannot start; yyparse gives 0 only on success.
    int result = 1;
    if (CorvexScannerStart(text ? text : "", length))
        result = corvex_yyparse();
    CorvexScannerFinish();

    gCurrentShaderName.shrink_to_fit();
    ParsedShader* shader = gCorvexParse.shader;
    // A program outside any pass, or one left by an error, is freed here.
    CorvexClearPendingPrograms();
    // Comes after the pending programs are freed, since the reset drops their pointers.
    gCorvexParse = CorvexParseContext();
    // Removes the state pushed above and those an early stop left on the stack.
    while (stack->Size() > 0)
        delete stack->Pop();

    if (result != 0)
    {
        delete shader;
        return nullptr;
    }
    return shader;
}
