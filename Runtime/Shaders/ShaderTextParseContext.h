#pragma once
// The process-wide context the shader text scanner and grammar share during
// one ParseCorvexRecords call. Internal to the parser; main thread only.
#include <cstddef>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

#include "Runtime/Shaders/ParsedShader.h"

namespace Corvex
{
class ShaderErrors;
}

struct CorvexParseContext
{
    ParsedShader* shader = nullptr;
    Corvex::ShaderErrors* errors = nullptr;
    ParsedProgram* pendingPrograms[kParsedProgramSlotCount] = {};
    bool skipSubProgram = false;
    int renderer = 0;
};

extern CorvexParseContext gCorvexParse;
// The line every message of the parse carries.
extern int gCorvexLine;

// Adds "Parse error: <text>" as an error at the current line.
void CorvexParseError(const char* text);
// Frees the programs waiting for a pass.
void CorvexClearPendingPrograms();

// Scanner: takes a copy of the text; Finish frees every buffer and text.
bool CorvexScannerStart(const char* text, size_t length);
void CorvexScannerFinish();

// Token texts: from the parse's temporary stack, or the heap when large.
char* CorvexAllocText(const char* begin, size_t length);
void CorvexFreeText(char* text);

// The tokens of a text, one per entry ("NUMBER -0.5", "COMPAREFUNC 4",
// "'{'"), for the scanner's tests; endLine is the line after the last token.
std::vector<VelkaStr> CorvexDescribeTokens(const char* text, size_t length, Corvex::ShaderErrors& errors, int& endLine);
