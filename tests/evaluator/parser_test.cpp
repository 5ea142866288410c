// Compiling expressions: the postfix lists, the token count and the first error with
// its code and position.

#include <gtest/gtest.h>

#include <string>

#include "evaluator/expression.h"

namespace sonorell {
namespace {

// Each case pairs a text with its expected postfix list, items joined by single blanks, and the
// expected token count; in every case below the count equals the number of items in that list, so
// parentheses are not counted.
struct PostfixCase {
    const char* text;
    const char* postfix;
    int tokens;
};

// Numbers come back in shortest form: "1e3" prints as 1000, ".5" as 0.5 and "5." as 5. Tab,
// newline, carriage return, vertical tab and form feed are all skipped like blanks.
const PostfixCase kPostfix[] = {
    {"1+2*3", "1 2 3 * +", 5},
    {"(1+2)*3", "1 2 + 3 *", 5},
    {"10-4-3", "10 4 - 3 -", 5},         // left to right
    {"2^3^2", "2 3 ^ 2 ^", 5},           // ^ too associates to the left
    {"-2^2", "2 2 ^ neg", 4},            // ^ binds tighter than unary minus
    {"2*-3", "2 3 neg *", 4},
    {"2--3", "2 3 neg -", 4},            // binary minus, then unary
    {"2^-2", "2 ^ 2 neg", 4},            // the unary minus moves ^ out first
    {"2^(-2)", "2 2 neg ^", 4},
    {"sin(t)^2", "t sin 2 ^", 4},        // the function leaves before ^
    {"sin(2*pi*f*t)", "2 pi * f * t * sin", 8},
    {"neg 3", "3 neg", 2},
    {"neg(2)", "2 neg", 2},
    {"-sin(t)", "t sin neg", 3},
    {"(((1)))", "1", 1},
    {"*3", "3 *", 2},                    // accepted here, fails when run
    {"(3+)", "3 +", 2},
    {"4 neg 3", "4 3 neg", 3},
    {" 1e3 + .5 + 5. ", "1000 0.5 + 5 +", 5},
    {"1.5E-1", "0.15", 1},
    {"2e+2", "200", 1},
    {"wave(n-1)", "n 1 - wave", 4},
    {"wave5(N)*T", "N wave5 T *", 4},
    {"\t1\n+\r2\v*\f3", "1 2 3 * +", 5},
};

// A fresh program per case keeps an earlier parse from leaking into the next one.
TEST(ExpressionParser, CompilesToPostfix)
{
    for (const PostfixCase& c : kPostfix) {
        ExpressionProgram program;
        EXPECT_EQ(program.parse(c.text), EvalError::None) << c.text;
        EXPECT_EQ(program.postfixText(), c.postfix) << c.text;
        EXPECT_EQ(program.tokenCount(), c.tokens) << c.text;
    }
}

// The position is a zero-based offset to where the offending token begins, or the end of the text
// when an operand is still owed.
struct ErrorCase {
    const char* text;
    EvalError code;
    int position;
};

// Traced examples: in "2 3" the second number starts at 2, so the error is MissingOperator at 2.
// In "--3" the second minus at 1 gives Syntax. In "2*neg3" the error is Syntax at 2, where "neg3"
// begins. "Sin(t)" failing at 0 shows that names are matched case-sensitively.
const ErrorCase kErrors[] = {
    {"", EvalError::MissingOperand, 0},
    {"   ", EvalError::MissingOperand, 3},
    {"2+", EvalError::MissingOperand, 2},
    {"sin", EvalError::MissingOperand, 3},
    {"(", EvalError::MissingOperand, 1},
    {"2*/3", EvalError::MissingOperand, 2},
    {"2(3)", EvalError::MissingOperand, 1},
    {"2*neg 3", EvalError::MissingOperand, 2},
    {"sin t", EvalError::FunctionNeedsParen, 4},
    {"sin-3", EvalError::FunctionNeedsParen, 3},
    {"sin.", EvalError::FunctionNeedsParen, 3},
    {"2 3", EvalError::MissingOperator, 2},
    {"(2)3", EvalError::MissingOperator, 3},
    {"2sin(t)", EvalError::MissingOperator, 1},
    {"t pi", EvalError::MissingOperator, 2},
    {".", EvalError::MissingOperator, 0},
    {"2 .", EvalError::MissingOperator, 2},
    {"()", EvalError::Syntax, 1},
    {"--3", EvalError::Syntax, 1},
    {"2*--3", EvalError::Syntax, 3},
    {"Sin(t)", EvalError::Syntax, 0},
    {"x", EvalError::Syntax, 0},
    {"2_", EvalError::Syntax, 1},
    {"wave6(n)", EvalError::Syntax, 0},
    {"abcdefghijkl", EvalError::Syntax, 0},
    {"1e", EvalError::Syntax, 1},
    {"2*neg3", EvalError::Syntax, 2},
    {"1 + \xe9", EvalError::Syntax, 4},
    {"2)", EvalError::UnmatchedClose, 1},
    {"(1))", EvalError::UnmatchedClose, 3},
    {"(2", EvalError::UnmatchedOpen, 2},
    {"sin((t) ", EvalError::UnmatchedOpen, 8},
};

// The returned code and error() must agree, and a failed parse must leave no instructions behind.
TEST(ExpressionParser, ReportsFirstErrorAndWhereItsTokenBegins)
{
    for (const ErrorCase& c : kErrors) {
        ExpressionProgram program;
        EXPECT_EQ(program.parse(c.text), c.code) << '"' << c.text << '"';
        EXPECT_EQ(program.error(), c.code) << c.text;
        EXPECT_EQ(program.errorPosition(), c.position) << '"' << c.text << '"';
        EXPECT_TRUE(program.instructions().empty()) << c.text;
    }
}

// A second parse replaces the list rather than appending to it; the count staying equal proves
// that.
TEST(ExpressionParser, ParsingAgainGivesTheSameListAndClearsAnEarlierError)
{
    ExpressionProgram program;
    ASSERT_EQ(program.parse("sin(2*pi*f*t)+1"), EvalError::None);
    const std::string first = program.postfixText();
    const int count = program.tokenCount();
    ASSERT_EQ(program.parse("sin(2*pi*f*t)+1"), EvalError::None);
    EXPECT_EQ(program.postfixText(), first);
    EXPECT_EQ(program.tokenCount(), count);

    // After a failure the postfix text is empty, and the next successful parse resets error() to
    // None.
    EXPECT_EQ(program.parse("2)"), EvalError::UnmatchedClose);
    EXPECT_EQ(program.postfixText(), "");
    EXPECT_EQ(program.parse("2"), EvalError::None);
    EXPECT_EQ(program.error(), EvalError::None);
    EXPECT_EQ(program.postfixText(), "2");
    EXPECT_EQ(program.tokenCount(), 1);
}

// The view holds 7 bytes, so the ")))" after the NUL is passed in. The test expects no
// UnmatchedClose, because parsing stops at the NUL.
TEST(ExpressionParser, NulEndsTheText)
{
    ExpressionProgram program;
    EXPECT_EQ(program.parse(std::string_view("1+2\0)))", 7)), EvalError::None);
    EXPECT_EQ(program.postfixText(), "1 2 +");
}

TEST(ExpressionParser, LiteralsConvertToTheNearestDouble)
{
    ExpressionProgram program;
    ASSERT_EQ(program.parse("0.1"), EvalError::None);
    // Exact equality is intended: the parsed value must be the same double that the compiler makes
    // of the literal.
    EXPECT_EQ(program.instructions().at(0).value, 0.1);
    ASSERT_EQ(program.parse("123456789012345678901234567890"), EvalError::None);
    // Thirty digits exceed what a double holds exactly, so this checks the rounding, not the
    // digits.
    EXPECT_EQ(program.instructions().at(0).value, 123456789012345678901234567890.0);
}

// Code 0 and the out-of-range codes 16 and -1 all fall back to the same unknown-error text.
TEST(ExpressionParser, ErrorTexts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Internal - Unknown Error!"},  {1, "Syntax error"},
        {2, "Missing operand"},            {3, "Missing operator"},
        {4, "Unmatched ')'"},              {5, "Unmatched '('"},
        {6, "Function needs '('"},         {7, "Eval: Divide by zero"},
        {8, "Eval: General error"},        {9, "Eval: Internal stack error!"},
        {10, "Eval: Overflow error"},      {11, "Eval: Underflow error"},
        {12, "Destination range error"},   {13, "'wave?' does not exist"},
        {14, "Stopped by user"},           {15, "Memory error"},
        {16, "Internal - Unknown Error!"}, {-1, "Internal - Unknown Error!"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpressionProgram::errorText(c.code), c.text) << c.code;
}

TEST(ExpressionParser, TokenTableOrderAndPrecedences)
{
    const auto& table = tokenTable();
    // Entries from index 16 to 38 are the 23 functions; they share precedence 5, above the 3 of
    // "neg".
    ASSERT_EQ(table.size(), 39u);
    EXPECT_EQ(table[0].kind, TokenKind::Number);
    EXPECT_EQ(table[4].name, "-");
    EXPECT_EQ(table[4].kind, TokenKind::Minus);
    EXPECT_EQ(table[8].precedence, 4);
    EXPECT_EQ(table[9].name, "neg");
    EXPECT_EQ(table[9].precedence, 3);
    EXPECT_EQ(table[16].name, "cos");
    EXPECT_EQ(table[38].name, "wave5");
    for (std::size_t i = 16; i < table.size(); ++i) {
        EXPECT_EQ(table[i].kind, TokenKind::Function);
        EXPECT_EQ(table[i].precedence, 5);
        // Function names stay within 10 characters.
        EXPECT_LE(table[i].name.size(), 10u);
    }
}

}  // namespace
}  // namespace sonorell
