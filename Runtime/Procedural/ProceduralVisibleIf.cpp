/*
 * Decides whether a procedural input is shown by evaluating its visibleIf text against the
 * material's current input values. IsPropertyVisible passes the text to VisibleIfToRPN, which
 * pulls tokens one at a time from NextVisibleIfToken and orders them by precedence, and
 * EvaluateVisibleIfRPN then runs the queue on a stack. Input tokens hold the pointers FindInput
 * returned and are read only during evaluation, so the inputs must stay in place between the two
 * passes. A parse error travels as an empty queue, which evaluates to visible.
 */
#include "Runtime/Procedural/ProceduralVisibleIf.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

// Must stay a string literal, since it is joined to the text after it, and must hold no percent
// sign, since two uses are format strings.
#define VISIBLEIF_ERROR "ProceduralInput VisibleIf evaluator error: "

namespace
{
// Indexed by VisibleIfToken::Code, so the two must change together. A higher number binds tighter:
// || is 0, && 1, equality 2, ordering 3, sums 4, products 5 and the unary operators 6.
constexpr int kPrecedence[] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 8};
// A longer bracketed name stops the scan at 127 characters, finds no closing quote there and is
// not taken as an input.
constexpr size_t kMaxInputName = 127;

// The cast matters: isalnum is undefined for a negative char, which non-ASCII text can produce.
// The terminator is no name character, so a scan stops at the end of the string.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

bool StartsWith(const char* at, const char* prefix) { return std::strncmp(at, prefix, std::strlen(prefix)) == 0; }
} // namespace

VisibleIfToken VisibleIfToken::Bool(bool value)
{
    VisibleIfToken token;
    token.kind = kBool;
    token.input = nullptr;
    token.boolean = value ? 1 : 0;
    return token;
}

VisibleIfToken VisibleIfToken::Float(float value)
{
    VisibleIfToken token;
    token.kind = kFloat;
    token.number = value;
    return token;
}

VisibleIfToken VisibleIfToken::Operator(int code)
{
    VisibleIfToken token;
    token.kind = kOperator;
    token.code = code;
    return token;
}

// Any nonzero number is true, so 0.5 and -1 are. Kinds that should not reach here warn and give
// true, which leans towards showing the input.
bool VisibleIfToken::ToBool() const
{
    switch (kind)
    {
    case kBool: return boolean != 0;
    case kFloat: return number != 0.0f;
    case kInput: WarningString(VISIBLEIF_ERROR "ProceduralInput token should have been converted to bool already."); return true;
    case kOperator: WarningString(VISIBLEIF_ERROR "converting an operator to a bool is not supported."); return true;
    default: WarningString(VISIBLEIF_ERROR "unknown operator type during to-bool conversion."); return true;
    }
}

// Booleans take part in arithmetic and comparisons as 1 and 0, so true == 1 holds and true == 5
// does not.
float VisibleIfToken::ToFloat() const
{
    switch (kind)
    {
    case kBool: return boolean != 0 ? 1.0f : 0.0f;
    case kFloat: return number;
    case kInput: WarningString(VISIBLEIF_ERROR "ProceduralInput token should have been converted to float already."); return 1.0f;
    case kOperator: WarningString(VISIBLEIF_ERROR "converting an operator to a float is not supported."); return 1.0f;
    default: WarningString(VISIBLEIF_ERROR "unknown operator type during to-float conversion."); return 1.0f;
    }
}

int VisibleIfPrecedence(int code) { return code >= 0 && code <= VisibleIfToken::kComponentW ? kPrecedence[code] : 0; }

// Tries the token forms in a fixed order: sign, number, two-character operator, single character,
// input reference, then true or false. A success moves position past the token; an error leaves it
// where it was.
bool NextVisibleIfToken(const char* expression, size_t& position, const ProceduralMaterial& material, VisibleIfToken& token, bool& error)
{
    error = false;
    const char* start = expression + position;
    const char* at = start;
    while (std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    auto consume = [&](const char* end) {
        position += size_t(end - start);
        return true;
    };
    // A sign is an operator of its own, never part of a number.
    if (*at == '+' || *at == '-')
    {
        // If strtof saw the sign first, 1-2 would become the two operands 1 and -2 with no
        // operator between them. An exponent's sign is still read with its number, as in 1e-3.
        token = VisibleIfToken::Operator(*at == '+' ? VisibleIfToken::kAdd : VisibleIfToken::kSubtract);
        return consume(at + 1);
    }
    if (*at != '\0')
    {
        char* end = nullptr;
        const float number = std::strtof(at, &end);
        if (end != at)
        {
            token = VisibleIfToken::Float(number);
            return consume(end);
        }
    }
    static const struct
    {
        const char* text;
        int code;
    } kTwo[] = {{"||", 0}, {"&&", 1}, {"==", 2}, {"!=", 3}, {">=", 5}, {"<=", 7}};
    // Pairs come before single characters, or >= would split into > and a stray =. The second
    // character is read only when the first matched, so the scan cannot pass the terminator.
    for (const auto& op : kTwo)
        if (at[0] == op.text[0] && at[1] == op.text[1])
        {
            token = VisibleIfToken::Operator(op.code);
            return consume(at + 2);
        }
    int single = -1;
    switch (*at)
    {
    case '>': single = VisibleIfToken::kGreater; break;
    case '<': single = VisibleIfToken::kLess; break;
    case '*': single = VisibleIfToken::kMultiply; break;
    case '/': single = VisibleIfToken::kDivide; break;
    case '!': single = VisibleIfToken::kNot; break;
    case '(':
    case '[': single = VisibleIfToken::kOpen; break;
    case ')':
    case ']': single = VisibleIfToken::kClose; break;
    default: break;
    }
    if (single >= 0)
    {
        token = VisibleIfToken::Operator(single);
        return consume(at + 1);
    }
    if (StartsWith(at, "input"))
    {
        // Two spellings are accepted, input.speed and input["speed"]. In the second the name
        // starts 7 characters in, and its end must show a quote and a bracket, which are skipped
        // before any component is looked for.
        const char* name = nullptr;
        const bool bracket = StartsWith(at + 5, "[\"");
        if (bracket)
            name = at + 7;
        else if (at[5] == '.')
            name = at + 6;
        size_t length = 0;
        while (name != nullptr && length < kMaxInputName && IsNameChar(name[length]))
            ++length;
        const char* end = name != nullptr ? name + length : nullptr;
        if (bracket && end != nullptr && !StartsWith(end, "\"]"))
            end = nullptr;
        if (end != nullptr && length > 0)
        {
            end += bracket ? 2 : 0;
            const std::string nameText(name, length);
            const SubstanceInput* input = material.FindInput(nameText.c_str());
            if (input == nullptr)
            {
                // An unknown name stands as the operand true, and the rest of the expression is
                // still read.
                token = VisibleIfToken::Bool(true);
                return consume(end);
            }
            token.kind = VisibleIfToken::kInput;
            token.code = VisibleIfToken::kComponentX;
            token.input = input;
            // strchr also finds the terminator when asked for it, so a missing component returns a
            // non-null pointer; the test below therefore checks the dot and letter again.
            const char* component = std::strchr("xyzw", end[0] == '.' && end[1] != '\0' ? end[1] : '\0');
            if (end[0] == '.' && end[1] != '\0' && component != nullptr)
            {
                // For .y the letter's offset 1 gives number 2: the input needs at least two
                // components, and the code becomes kComponentX + 1, which is kComponentY.
                const int number = int(component - "xyzw") + 1;
                if (SubstanceInputComponentCount(uint32_t(input->internalType)) < number)
                {
                    ErrorString(Format(VISIBLEIF_ERROR "component %c does not exist for input %s.", end[1], nameText.c_str()).c_str());
                    error = true;
                    return false;
                }
                token.code = VisibleIfToken::kComponentX + number - 1;
                end += 2;
            }
            return consume(end);
        }
    }
    if (StartsWith(at, "true") || StartsWith(at, "false"))
    {
        const bool value = at[0] == 't';
        token = VisibleIfToken::Bool(value);
        return consume(at + (value ? 4 : 5));
    }
    if (*at == '\0')
    {
        // Trailing spaces are consumed and the end is reported without setting error, which is how
        // the caller tells it from a failure.
        position += size_t(at - start);
        return false;
    }
    ErrorString(Format(VISIBLEIF_ERROR "unrecognized token at the end of the visibleIf expression: %s", expression).c_str());
    error = true;
    return false;
}

// Operands go straight to the output while operators wait on a stack until one of equal or lower
// precedence arrives. 1 + 2 * 3 becomes 1 2 3 * +, and 1 - 2 - 3 becomes 1 2 - 3 -, which groups
// from the left.
std::deque<VisibleIfToken> VisibleIfToRPN(const char* expression, const ProceduralMaterial& material)
{
    std::deque<VisibleIfToken> output;
    std::vector<int> operators;
    // Starting as if after an open bracket makes a leading sign unary.
    VisibleIfToken previous = VisibleIfToken::Operator(VisibleIfToken::kOpen);
    size_t position = 0;
    VisibleIfToken token;
    bool error = false;
    while (NextVisibleIfToken(expression, position, material, token, error))
    {
        if (token.kind == VisibleIfToken::kOperator)
        {
            // A sign after another operator or an open bracket is unary, while after a closing
            // bracket it is binary: (1) - 2 subtracts, 3 * -2 negates.
            if (previous.kind == VisibleIfToken::kOperator && previous.code != VisibleIfToken::kClose)
            {
                if (token.code == VisibleIfToken::kSubtract)
                    token.code = VisibleIfToken::kNegate;
                else if (token.code == VisibleIfToken::kAdd)
                    token.code = VisibleIfToken::kIdentity;
            }
            if (token.code == VisibleIfToken::kOpen)
                operators.push_back(token.code);
            else if (token.code == VisibleIfToken::kClose)
            {
                while (!operators.empty() && operators.back() != VisibleIfToken::kOpen)
                {
                    output.push_back(VisibleIfToken::Operator(operators.back()));
                    operators.pop_back();
                }
                if (operators.empty())
                {
                    ErrorString(VISIBLEIF_ERROR "mismatched parentheses.");
                    output.clear();
                    return output;
                }
                operators.pop_back();
            }
            else
            {
                const int precedence = kPrecedence[token.code];
                while (!operators.empty() && operators.back() != VisibleIfToken::kOpen && kPrecedence[operators.back()] >= precedence)
                {
                    output.push_back(VisibleIfToken::Operator(operators.back()));
                    operators.pop_back();
                }
                operators.push_back(token.code);
            }
        }
        else
            output.push_back(token);
        previous = token;
    }
    if (error)
    {
        output.clear();
        return output;
    }
    while (!operators.empty())
    {
        // An open bracket that was never closed is moved to the output too; EvaluateVisibleIfRPN
        // refuses its code and answers visible.
        output.push_back(VisibleIfToken::Operator(operators.back()));
        operators.pop_back();
    }
    return output;
}

bool EvaluateVisibleIfRPN(const std::deque<VisibleIfToken>& queue)
{
    if (queue.empty())
        return true;
    std::deque<VisibleIfToken> stack;
    for (const VisibleIfToken& token : queue)
    {
        if (token.kind == VisibleIfToken::kInput)
        {
            // Tokens made elsewhere than the tokenizer may name no input or
            // no component: they read as the first scalar of nothing, 0.
            const SubstanceInput* input = token.input;
            const int component = token.code - VisibleIfToken::kComponentX;
            const float value = input != nullptr && component >= 0 && component < 4 ? input->value.scalar[component] : 0.0f;
            if (input != nullptr && input->type == 0)
                stack.push_back(VisibleIfToken::Bool(input->value.scalar[0] != 0.0f));
            else
                stack.push_back(VisibleIfToken::Float(value));
            continue;
        }
        if (token.kind != VisibleIfToken::kOperator)
        {
            stack.push_back(token);
            continue;
        }
        const int code = token.code;
        // Codes above kNot are brackets and components, which are no operations; an unclosed
        // bracket ends up here.
        if (code > VisibleIfToken::kNot)
        {
            ErrorString(VISIBLEIF_ERROR "unrecognized operand during RPN evaluation.");
            return true;
        }
        const size_t needed = code <= VisibleIfToken::kDivide ? 2 : 1;
        if (stack.size() < needed)
        {
            ErrorString(VISIBLEIF_ERROR "not enough operands during RPN evaluation.");
            return true;
        }
        // The top of the stack is the right operand: 5 2 - must give 3, not -3.
        const VisibleIfToken right = stack.back();
        stack.pop_back();
        VisibleIfToken left;
        if (needed == 2)
        {
            left = stack.back();
            stack.pop_back();
        }
        VisibleIfToken result;
        switch (code)
        {
        case VisibleIfToken::kOr:
        {
            // Both sides convert (and warn) before the result is known.
            const bool a = left.ToBool();
            const bool b = right.ToBool();
            result = VisibleIfToken::Bool(a || b);
            break;
        }
        case VisibleIfToken::kAnd:
        {
            const bool a = left.ToBool();
            const bool b = right.ToBool();
            result = VisibleIfToken::Bool(a && b);
            break;
        }
        case VisibleIfToken::kEqual: result = VisibleIfToken::Bool(left.ToFloat() == right.ToFloat()); break;
        case VisibleIfToken::kNotEqual: result = VisibleIfToken::Bool(left.ToFloat() != right.ToFloat()); break;
        case VisibleIfToken::kGreater: result = VisibleIfToken::Bool(left.ToFloat() > right.ToFloat()); break;
        case VisibleIfToken::kGreaterEqual: result = VisibleIfToken::Bool(left.ToFloat() >= right.ToFloat()); break;
        case VisibleIfToken::kLess: result = VisibleIfToken::Bool(left.ToFloat() < right.ToFloat()); break;
        case VisibleIfToken::kLessEqual: result = VisibleIfToken::Bool(left.ToFloat() <= right.ToFloat()); break;
        case VisibleIfToken::kAdd: result = VisibleIfToken::Float(left.ToFloat() + right.ToFloat()); break;
        case VisibleIfToken::kSubtract: result = VisibleIfToken::Float(left.ToFloat() - right.ToFloat()); break;
        case VisibleIfToken::kMultiply: result = VisibleIfToken::Float(left.ToFloat() * right.ToFloat()); break;
        case VisibleIfToken::kDivide: result = VisibleIfToken::Float(left.ToFloat() / right.ToFloat()); break;
        case VisibleIfToken::kNegate:
        {
            float value = right.ToFloat();
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            // Flipping the sign bit turns 2.5 into -2.5 and 0 into -0, which still compares equal
            // to 0.
            bits ^= 0x80000000u;
            std::memcpy(&value, &bits, sizeof(bits));
            result = VisibleIfToken::Float(value);
            break;
        }
        case VisibleIfToken::kIdentity: result = VisibleIfToken::Float(right.ToFloat()); break;
        default: result = VisibleIfToken::Bool(!right.ToBool()); break;
        }
        stack.push_back(result);
    }
    // A well-formed expression leaves one value; two operands side by side, as in 1 2, leave two.
    if (stack.size() == 1)
        return stack.back().ToBool();
    if (stack.size() > 1)
        ErrorString(VISIBLEIF_ERROR "too many operands left in the stack at the end of RPN evaluation.");
    else
        ErrorString(VISIBLEIF_ERROR "empty stack at the end of RPN evaluation.");
    return true;
}

bool ProceduralMaterial::IsPropertyVisible(const char* name) const
{
    // A name no input has is shown, like any input whose expression fails.
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->visibleIf.empty())
        return true;
    return EvaluateVisibleIfRPN(VisibleIfToRPN(input->visibleIf.c_str(), *this));
}

#undef VISIBLEIF_ERROR
