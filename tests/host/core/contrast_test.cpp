#include "contrast.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using qdx::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct InkRow {
    const char* name;
    Rgb ink;
    Rgb background;
    Rgb expected;
};

void PrintTo(const InkRow& row, std::ostream* out) {
    *out << row.name;
}

class LegibleInkTest : public ::testing::TestWithParam<InkRow> {};

TEST_P(LegibleInkTest, KeepsAVisibleInkAndOtherwiseTakesTheFartherOfBlackAndWhite) {
    const InkRow& row = GetParam();
    EXPECT_EQ(qdx::legibleInk(row.ink, row.background), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, LegibleInkTest,
    ::testing::Values(
        // Standard schemes: the button text stays black, as the picture always was.
        InkRow{"StandardFace", kBlack, {240, 240, 240}, kBlack},
        InkRow{"ClassicSilverFace", kBlack, {192, 192, 192}, kBlack},
        // High-contrast schemes give a button text that stands out: kept as it is.
        InkRow{"HighContrastBlack", kWhite, kBlack, kWhite},
        InkRow{"HighContrastYellowOnBlack", {255, 255, 0}, kBlack, {255, 255, 0}},
        InkRow{"HighContrastWhite", kBlack, kWhite, kBlack},
        // A text colour that would vanish on its face is replaced.
        InkRow{"TextSameAsFaceBlack", kBlack, kBlack, kWhite},
        InkRow{"TextSameAsFaceWhite", kWhite, kWhite, kBlack},
        InkRow{"DarkGreyOnMidGrey", {64, 64, 64}, {128, 128, 128}, kBlack},
        InkRow{"LightGreyOnDarkGrey", {150, 150, 150}, {80, 80, 80}, kWhite},
        // Just far enough apart (125 of 255) and just not (124).
        InkRow{"JustFarEnough", {125, 125, 125}, kBlack, {125, 125, 125}},
        InkRow{"JustTooClose", {124, 124, 124}, kBlack, kWhite}),
    [](const ::testing::TestParamInfo<InkRow>& info) { return std::string(info.param.name); });

TEST(BrightnessTest, WeighsGreenMostAndBlueLeast) {
    EXPECT_EQ(qdx::brightness(kBlack), 0);
    EXPECT_EQ(qdx::brightness(kWhite), 255);
    EXPECT_EQ(qdx::brightness({0, 255, 0}), 150);
    EXPECT_EQ(qdx::brightness({255, 0, 0}), 76);
    EXPECT_EQ(qdx::brightness({0, 0, 255}), 29);
}

} // namespace
