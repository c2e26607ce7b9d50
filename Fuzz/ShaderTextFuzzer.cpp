// Parses fuzzed bytes as shader text for the null device and the OpenGL core
// device. Aborts when a text fails without saying why, or when a parse
// leaves records on the parser's context stack.
#include <cstdint>
#include <cstdlib>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        Corvex::InitializePropertyNames();
        Corvex::InitializeShaderSystem();
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNames[1] = "gles3 ";
        gGraphicsCaps.gl.shaderRendererNameCount = 2;
        return true;
    }();
    (void)started;
    for (int renderer : {4, 17})
    {
        Corvex::ShaderErrors errors;
        ParsedShader* shader = ParseCorvexRecords(reinterpret_cast<const char*>(data), size, renderer, errors);
        if (shader == nullptr && !errors.HasErrors())
            abort();
        if (Corvex::GetParseContextStack()->Size() != 0)
            abort();
        if (shader)
            (void)DumpParsedShader(*shader);
        delete shader;
    }
    return 0;
}
