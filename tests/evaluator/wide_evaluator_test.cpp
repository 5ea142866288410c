// The evaluator at the new widths: values stored at the sound's own precision (floats
// above full scale kept, 32 bits clipped), waves read from one width into another exactly
// where the destination holds the value, the batched and frame-by-frame runs alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/sound.h"
#include "evaluator/evaluate.h"
#include "evaluator/expression.h"
#include "support/fakes.h"
#include "support/wide_sounds.h"

namespace sonorell {
namespace {

using namespace testing;

class WideEvaluatorTest : public ::testing::Test {
protected:
    WideEvaluatorTest()
    {
        services_->registry.clearRegistry();
        context.fixedSeed = true;
        context.seed = 7;
    }
    EvalError run(const char* text, Sound& dest)
    {
        ExpressionProgram program(context);
        program.setDestination(&dest);
        context.setFromDestination(dest);
        EXPECT_EQ(program.parse(text), EvalError::None) << text;
        return program.run();
    }
    ServicesOverride services_;
    EvalContext context;
};

TEST_F(WideEvaluatorTest, ValuesAreStoredAtTheSoundsPrecision)
{
    auto soundF = makeSoundOf<WidthF>(2, 8000, std::vector<float>(600, 0.0f));
    ASSERT_EQ(run("1.5*sin(n/10)", *soundF), EvalError::None);
    const auto floats = samplesAs<WidthF>(*soundF);
    for (std::size_t i = 0; i < floats.size(); ++i)
        ASSERT_EQ(floats[i], static_cast<float>(1.5 * std::sin(static_cast<double>(i / 2) / 10))) << i;

    auto sound32 = makeSoundOf<Width32>(1, 8000, std::vector<int32_t>(300, 0));
    ASSERT_EQ(run("1.5*sin(n/10)", *sound32), EvalError::None);
    const auto ints = samplesAs<Width32>(*sound32);
    for (std::size_t i = 0; i < ints.size(); ++i) {
        // Truncated toward zero and clipped at full scale, as at 16 bits.
        const double x = std::trunc(1.5 * std::sin(static_cast<double>(i) / 10) * 2147483648.0);
        ASSERT_EQ(ints[i], static_cast<int32_t>(std::clamp(x, -2147483648.0, 2147483647.0))) << i;
    }
}

TEST_F(WideEvaluatorTest, WavesCopyExactlyBetweenWidthsThatHoldTheirValues)
{
    auto source32 = makeSoundOf<Width32>(1, 8000, signal24(400, 1));
    auto sourceF = makeSoundOf<WidthF>(1, 8000, signalFloat(400, 1));
    services_->registry.registerWindow(source32.get());
    services_->registry.registerWindow(sourceF.get());
    // wave1 (24-bit values) into float and into 32 bits; wave2 (floats) into float.
    auto intoF = makeSoundOf<WidthF>(1, 8000, std::vector<float>(400, 0.0f));
    ASSERT_EQ(evaluateExpression("wave1(n)", *intoF, {}, {}, context).code, EvalError::None);
    std::vector<float> want;
    for (int32_t v : samplesAs<Width32>(*source32)) want.push_back(static_cast<float>(v / 2147483648.0));
    EXPECT_EQ(samplesAs<WidthF>(*intoF), want);
    auto into32 = makeSoundOf<Width32>(1, 8000, std::vector<int32_t>(400, 0));
    ASSERT_EQ(evaluateExpression("wave1(n)", *into32, {}, {}, context).code, EvalError::None);
    EXPECT_EQ(samplesAs<Width32>(*into32), samplesAs<Width32>(*source32));
    ASSERT_EQ(evaluateExpression("wave2(n)", *intoF, {}, {}, context).code, EvalError::None);
    EXPECT_EQ(samplesAs<WidthF>(*intoF), samplesAs<WidthF>(*sourceF));
}

}  // namespace
}  // namespace sonorell
