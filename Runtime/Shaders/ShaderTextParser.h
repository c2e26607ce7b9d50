#pragma once
// The shader text parser: scanner and grammar over one Corvex text, building
// its parse records. Errors and warnings go, with their lines, to the
// message list; a text that does not parse gives null and never crashes.
// Threading: the scanner and the parse context are process-wide, so one text
// is parsed at a time, on the thread that loads shaders.
// Ownership: the caller owns the returned ParsedShader.
#include <cstddef>
#include <deque>

#include "Runtime/Core/Containers/VelkaStr.h"

struct ParsedShader;
struct ParsedState;

namespace Corvex
{
class ShaderErrors;

// The parser's stack of state records (the top is the current state).
class ParseContextStack
{
public:
    void Push(ParsedState* s) { m_Stack.push_back(s); }
    ParsedState* Pop()
    {
        ParsedState* s = m_Stack.back();
        m_Stack.pop_back();
        return s;
    }
    ParsedState* Top() const { return m_Stack.back(); }
    size_t Size() const { return m_Stack.size(); }
    void Clear() { m_Stack.clear(); }

private:
    std::deque<ParsedState*> m_Stack;
};

// Made by InitializeShaderSystem; the parser makes it on demand too.
ParseContextStack* GetParseContextStack();

// Shader system start-up: the keyword map with its built-in keywords, the tag
// table and the parser's context stack. Cleanup frees the three.
void InitializeShaderSystem();
void CleanupShaderSystem();
} // namespace Corvex

// The name of the shader being parsed (or last parsed); stays set after it.
extern VelkaStr gCurrentShaderName;

// Parses one text for the renderer type; null when it did not parse (the
// message list says why). The record is returned even when the list holds
// errors that did not stop the grammar.
ParsedShader* ParseCorvexRecords(const char* text, size_t length, int rendererType, Corvex::ShaderErrors& errors);

// True when a sub-program written for the platform text is to be skipped on
// the renderer type.
bool IsSubProgramForOtherPlatform(int rendererType, const char* platform);
