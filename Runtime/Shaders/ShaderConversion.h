#pragma once
// Parse-record conversion: a shader text's parse records become the runtime
// shader, with its default property sheet, sub-shaders, passes with their
// render-state values and per-stage program lists. UsePass references,
// fallbacks and dependencies are resolved here (through the script mapper),
// sub-programs for other platforms or program kinds are dropped, and the
// first variant of each program is compiled.
// Threading: the thread that parses shaders (main thread).
// Ownership: the caller owns the returned runtime shader and the parse record.
// Errors: messages go to the message list; null when nothing usable is left.
#include <cstddef>

#include "Runtime/Shaders/RuntimeShader.h"

struct ParsedShader;

namespace Corvex
{
class ShaderErrors;
class PropertySheet;
} // namespace Corvex

// Parses and converts; parsed receives the record (free it with DeleteParsedShader).
Corvex::IntShader* ParseCorvexText(const char* text, size_t length, ShaderDependencyList& dependencies, bool baked, ParsedShader*& parsed,
                                   Corvex::ShaderErrors& errors, int rendererType, Shader* shader);
Corvex::IntShader* ConvertParsedShader(bool baked, ShaderDependencyList& dependencies, const ParsedShader& parsed,
                                       Corvex::ShaderErrors& errors, Shader* shader);
Corvex::PropertySheet* BuildDefaultProperties(const ParsedShader& parsed);
void DeleteParsedShader(ParsedShader* parsed);

// The longest shader name a UsePass path may give.
constexpr size_t kMaxUsePassShaderNameLength = 255;
