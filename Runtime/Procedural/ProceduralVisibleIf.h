#pragma once
// The visibleIf expressions of procedural inputs: a tokenizer, a
// shunting-yard pass into reverse Polish order and a stack machine. Every
// failure logs an error and answers "visible", so a broken expression never
// hides an input. Work is bounded by the expression's length: nothing
// recurses.
// Threading: main thread (it reads the material's inputs).
#include <cstdint>
#include <deque>

class ProceduralMaterial;
struct SubstanceInput;

struct VisibleIfToken
{
    enum Kind : int32_t
    {
        kBool = 0,
        kFloat = 1,
        kInput = 2,
        kOperator = 3,
    };
    // Operator codes; an input token's code is its component.
    enum Code : int32_t
    {
        kOr = 0,
        kAnd,
        kEqual,
        kNotEqual,
        kGreater,
        kGreaterEqual,
        kLess,
        kLessEqual,
        kAdd,
        kSubtract,
        kMultiply,
        kDivide,
        kNegate,
        kIdentity,
        kNot,
        kOpen,
        kClose,
        kComponentX,
        kComponentY,
        kComponentZ,
        kComponentW,
    };

    int32_t kind = kBool;
    int32_t code = 0;
    union
    {
        uint8_t boolean;
        float number;
        const SubstanceInput* input;
    };

    VisibleIfToken() : input(nullptr) {}
    static VisibleIfToken Bool(bool value);
    static VisibleIfToken Float(float value);
    static VisibleIfToken Operator(int code);

    bool ToBool() const;
    float ToFloat() const;
};

// Precedence by operator or component code.
int VisibleIfPrecedence(int code);

// Reads the token at position; false at the end of the expression or on an
// error, which also sets error (logged).
bool NextVisibleIfToken(const char* expression, size_t& position, const ProceduralMaterial& material, VisibleIfToken& token, bool& error);
// Empty after an error.
std::deque<VisibleIfToken> VisibleIfToRPN(const char* expression, const ProceduralMaterial& material);
bool EvaluateVisibleIfRPN(const std::deque<VisibleIfToken>& queue);
