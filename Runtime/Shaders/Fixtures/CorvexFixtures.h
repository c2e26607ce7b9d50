#pragma once
// Shader texts in the Corvex language for tests, fuzz seeds and benchmarks:
// each a name, the renderer type it is parsed for and the text.
#include <string>
#include <vector>

struct CorvexFixture
{
    const char* name;
    int renderer;
    std::string text;
};

// The fixed set: minimal, properties, fixed-function, programs, error cases.
const std::vector<CorvexFixture>& GetCorvexFixtures();

// A generated text of about `bytes` bytes: many passes, properties, state
// commands and program blocks with long program strings. Deterministic.
std::string MakeLargeCorvexText(size_t bytes, unsigned seed);
