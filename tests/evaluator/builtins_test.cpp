// One execution of a compiled expression: precedence as it shows in results, every
// built-in, the variables and each evaluation error a single execution can give.

#include <gtest/gtest.h>

#include <cmath>

#include "evaluator/expression.h"

namespace sonorell {
namespace {

constexpr double kHalfPi = 1.5707963267948966;

struct ValueCase {
    const char* text;
    EvalError code;
    double value;      // when code is None
    double tolerance;  // 0: exact
};

constexpr EvalError kOk = EvalError::None;

// The results show that ^ groups left (2^3^2 = 64) and that unary minus binds looser than ^ (−2^2
// = −4). An operator right after ^ is a stack error, while 2*-3 parses. int rounds down (int(−2.5)
// = −3), and pi equals the shortened literal exactly. Trigonometry at 1e16 or ±2^53 is a General
// error, and 1e400 − 1e400 reports Overflow rather than yielding a NaN.
const ValueCase kCases[] = {
    // precedence and unary minus
    {"1+2*3", kOk, 7, 0},
    {"(1+2)*3", kOk, 9, 0},
    {"10-4-3", kOk, 3, 0},
    {"8/4/2", kOk, 1, 0},
    {"2*3^2", kOk, 18, 0},
    {"2^3^2", kOk, 64, 0},
    {"-2^2", kOk, -4, 0},
    {"2*-3", kOk, -6, 0},
    {"2+-3", kOk, -1, 0},
    {"2--3", kOk, 5, 0},
    {"2-(-3)", kOk, 5, 0},
    {"-2*3+1", kOk, -5, 0},
    {"2^(-2)", kOk, 0.25, 0},
    {"int(2.5)^2", kOk, 4, 0},
    {"neg 3", kOk, -3, 0},
    {"neg(2)", kOk, -2, 0},
    {"-0", kOk, 0, 0},
    {".5+5.", kOk, 5.5, 0},
    {"1e3", kOk, 1000, 0},
    // remainder keeps the sign of a
    {"7%3", kOk, 1, 0},
    {"-7%3", kOk, -1, 0},
    {"7.5%2", kOk, 1.5, 0},
    {"7%-3", kOk, 1, 0},
    // variables and constants
    {"n", kOk, 3, 0},
    {"t", kOk, 0.25, 0},
    {"f", kOk, 500, 0},
    {"N", kOk, 100, 0},
    {"T", kOk, 0.125, 0},
    {"pi", kOk, 3.14159265358978, 0},
    // functions
    {"cos(0)", kOk, 1, 0},
    {"cos(pi)", kOk, -1, 1e-12},
    {"sin(0)", kOk, 0, 0},
    {"sin(pi/2)", kOk, 1, 1e-12},
    {"tan(0)", kOk, 0, 0},
    {"tan(pi/4)", kOk, 1, 1e-12},
    {"acos(1)", kOk, 0, 0},
    {"acos(0)", kOk, kHalfPi, 1e-15},
    {"asin(1)", kOk, kHalfPi, 1e-15},
    {"asin(-1)", kOk, -kHalfPi, 1e-15},
    {"atan(1)", kOk, kHalfPi / 2, 1e-15},
    {"cosh(0)", kOk, 1, 0},
    {"sinh(0)", kOk, 0, 0},
    {"sinh(1)", kOk, 1.1752011936438014, 1e-15},
    {"tanh(0)", kOk, 0, 0},
    {"tanh(1000)", kOk, 1, 0},
    {"sqrt(16)", kOk, 4, 0},
    {"sqrt(0)", kOk, 0, 0},
    {"abs(-2.5)", kOk, 2.5, 0},
    {"abs(3)", kOk, 3, 0},
    {"log(1000)", kOk, 3, 1e-15},
    {"log(0.01)", kOk, -2, 1e-15},
    {"ln(1)", kOk, 0, 0},
    {"ln(exp(2))", kOk, 2, 1e-15},
    {"exp(0)", kOk, 1, 0},
    {"exp(1)", kOk, 2.718281828459045, 1e-15},
    {"step(0)", kOk, 1, 0},
    {"step(-0.5)", kOk, 0, 0},
    {"step(3)", kOk, 1, 0},
    {"int(2.7)", kOk, 2, 0},
    {"int(-2.5)", kOk, -3, 0},
    {"int(-3)", kOk, -3, 0},
    {"rand(0)", kOk, 0, 0},
    {"2*sin(2*pi*f*t)", kOk, 0, 1e-10},
    // errors
    {"1/0", EvalError::DivideByZero, 0, 0},
    {"5%0", EvalError::DivideByZero, 0, 0},
    {"1/(n-3)", EvalError::DivideByZero, 0, 0},
    {"sqrt(-1)", EvalError::General, 0, 0},
    {"ln(0)", EvalError::General, 0, 0},
    {"log(0)", EvalError::General, 0, 0},
    {"log(-1)", EvalError::General, 0, 0},
    {"acos(2)", EvalError::General, 0, 0},
    {"asin(-1.5)", EvalError::General, 0, 0},
    {"sin(1e16)", EvalError::General, 0, 0},
    {"cos(-9007199254740992)", EvalError::General, 0, 0},
    {"tan(2^53)", EvalError::General, 0, 0},
    {"0^(-1)", EvalError::General, 0, 0},
    {"(0-8)^(1/3)", EvalError::General, 0, 0},
    {"exp(1000)", EvalError::Overflow, 0, 0},
    {"cosh(1000)", EvalError::Overflow, 0, 0},
    {"sinh(-1000)", EvalError::Overflow, 0, 0},
    {"10^400", EvalError::Overflow, 0, 0},
    {"1e308*10", EvalError::Overflow, 0, 0},
    {"1e308+1e308", EvalError::Overflow, 0, 0},
    {"1e300/1e-300", EvalError::Overflow, 0, 0},
    {"1e400", EvalError::Overflow, 0, 0},
    {"1e400-1e400", EvalError::Overflow, 0, 0},
    {"exp(-1000)", EvalError::Underflow, 0, 0},
    {"10^(-400)", EvalError::Underflow, 0, 0},
    {"2^-2", EvalError::Stack, 0, 0},
    {"*3", EvalError::Stack, 0, 0},
    {"+3", EvalError::Stack, 0, 0},
    {"(*2)", EvalError::Stack, 0, 0},
    {"(3+)", EvalError::Stack, 0, 0},
    {"4 neg 3", EvalError::Stack, 0, 0},
    {"wave1(0)", EvalError::NoSuchWave, 0, 0},
    {"wave(0)", EvalError::NoSuchWave, 0, 0},
};

// The fixture's variables match the variable cases, and n = 3 makes 1/(n−3) a division by zero.
class Builtins : public ::testing::Test {
protected:
    void SetUp() override
    {
        context.n = 3;
        context.t = 0.25;
        context.f = 500;
        context.N = 100;
        context.T = 0.125;
    }
    EvalContext context;
};

TEST_F(Builtins, ExpressionTable)
{
    for (const ValueCase& c : kCases) {
        // A fresh program per case, so no parse or execution state carries over between cases.
        ExpressionProgram program(context);
        ASSERT_EQ(program.parse(c.text), EvalError::None) << c.text;
        // The sentinel shows that a successful execute wrote its result; on an error the value is
        // not checked.
        double value = 12345.0;
        const EvalError code = program.execute(value);
        EXPECT_EQ(code, c.code) << c.text;
        if (c.code != EvalError::None) continue;
        // Every successful result must be finite before it is compared.
        EXPECT_TRUE(std::isfinite(value)) << c.text;
        if (c.tolerance == 0)
            EXPECT_EQ(value, c.value) << c.text;
        else
            EXPECT_NEAR(value, c.value, c.tolerance) << c.text;
    }
}

// f*0 is 0 for finite f and NaN otherwise, so these codes come from checking the variable itself:
// ±infinity gives Overflow, NaN gives General, and the largest listed finite value passes.
TEST_F(Builtins, NonFiniteVariablesAreFaultsNotValues)
{
    const struct {
        double f;
        EvalError code;
    } cases[] = {
        {INFINITY, EvalError::Overflow},
        {-INFINITY, EvalError::Overflow},
        {NAN, EvalError::General},
        {1.797693e308, EvalError::None},
    };
    for (const auto& c : cases) {
        context.f = c.f;
        ExpressionProgram program(context);
        ASSERT_EQ(program.parse("f*0"), EvalError::None);
        double value = 0;
        EXPECT_EQ(program.execute(value), c.code) << c.f;
    }
}

TEST_F(Builtins, RandStaysWithinItsScale)
{
    // A fixed seed keeps the 5000 draws the same on every run. They must all lie in 0 .. 2 and
    // come within 0.01 of both ends.
    context.reseed(7);
    ExpressionProgram program(context);
    ASSERT_EQ(program.parse("rand(2)"), EvalError::None);
    double lowest = 2, highest = 0;
    for (int i = 0; i < 5000; ++i) {
        double v = -1;
        ASSERT_EQ(program.execute(v), EvalError::None);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 2.0);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, 0.01);
    EXPECT_GT(highest, 1.99);
}

TEST_F(Builtins, ExecuteWithoutASuccessfulParseRunsNothing)
{
    ExpressionProgram program(context);
    double value = 0;
    // Without a parse the program reports a missing operand. After a failed parse, execute returns
    // that parse's error and computes nothing.
    EXPECT_EQ(program.execute(value), EvalError::MissingOperand);
    EXPECT_EQ(program.parse("2)"), EvalError::UnmatchedClose);
    EXPECT_EQ(program.execute(value), EvalError::UnmatchedClose);
}

}  // namespace
}  // namespace sonorell
