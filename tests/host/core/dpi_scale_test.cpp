#include "dpi_scale.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ScaleRow {
    int value;
    int dpi;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const ScaleRow& row) {
    return out << row.value << " at " << row.dpi << " dpi";
}

class ScaleToDpiTest : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(ScaleToDpiTest, ScalesAsMulDivWould) {
    const ScaleRow& row = GetParam();
    EXPECT_EQ(qdx::scaleToDpi(row.value, row.dpi), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Design, ScaleToDpiTest,
                         ::testing::Values(
                             // 96 dpi is the design itself.
                             ScaleRow{362, 96, 362}, ScaleRow{13, 96, 13}, ScaleRow{0, 96, 0},
                             // 125 %: 16.25 rounds down, 27.5 rounds half away from zero.
                             ScaleRow{13, 120, 16}, ScaleRow{22, 120, 28}, ScaleRow{204, 120, 255},
                             // 150 %: 19.5 rounds up, as do the odd sizes of the picture.
                             ScaleRow{13, 144, 20}, ScaleRow{41, 144, 62}, ScaleRow{25, 144, 38},
                             ScaleRow{362, 144, 543},
                             // 200 %: exact.
                             ScaleRow{171, 192, 342}, ScaleRow{16, 192, 32},
                             // Below the design, and a negative length (a font's character height).
                             ScaleRow{13, 72, 10}, ScaleRow{-13, 144, -20},
                             ScaleRow{-11, 120, -14}));

TEST(ScaleToDpi, HugeLengthsDoNotOverflow) {
    EXPECT_EQ(qdx::scaleToDpi(1 << 28, 192), 1 << 29);
}

} // namespace
