/*
 * Makes and frees the keyword map, tag table and parse context stack as one set, though the stack
 * is also made when first asked for.
 */
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace
{
Corvex::ParseContextStack* gParseContextStack = nullptr;
}

namespace Corvex
{
ParseContextStack* GetParseContextStack()
{
    if (gParseContextStack == nullptr)
        gParseContextStack = new ParseContextStack;
    return gParseContextStack;
}

void InitializeShaderSystem()
{
    InitBuiltinShaderKeywords();
    InitShaderTagMap();
    GetParseContextStack();
}

void CleanupShaderSystem()
{
    // The stack does not own its records; ParseCorvexRecords empties it.
    delete gParseContextStack;
    gParseContextStack = nullptr;
    ShaderKeywordMap::Cleanup();
    CleanupShaderTagMap();
}
} // namespace Corvex
