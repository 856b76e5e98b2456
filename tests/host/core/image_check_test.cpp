/*
 * Checks how a file is compared with the embedded image: the first 13 pages of 512 bytes, 6656 in
 * all, decide the match, and both sides must hold at least that many. A table of altered files
 * covers the edges of that range, and a second test shortens the embedded side.
 */
#include "expected_upgrade.h"
#include "image_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ImageCheck, OnlyTheThirteenProgrammedPagesAreCompared) {
    const Bytes image = qdx::test::distinctiveImage();
    const std::size_t programmed = 13 * 512;
    struct Row {
        const char* name;
        std::function<Bytes()> file;
        bool matches;
    };
    const Row rows[] = {
        {"the whole image", [&] { return image; }, true},
        {"exactly thirteen pages", [&] { return Bytes(image.begin(), image.begin() + programmed); },
         true},
        {"pages 13 to 15 differ",
         [&] {
             Bytes file = image;
             // The image holds 0xC0 to 0xCF here, so zero changes every one of these 1536 bytes.
             std::fill(file.begin() + programmed, file.end(), 0x00);
             return file;
         },
         true},
        {"one byte short of thirteen pages",
         [&] { return Bytes(image.begin(), image.begin() + programmed - 1); }, false},
        {"twelve pages", [&] { return Bytes(image.begin(), image.begin() + 12 * 512); }, false},
        {"empty", [] { return Bytes{}; }, false},
        {"first byte of page 0 differs",
         [&] {
             Bytes file = image;
             file[0] ^= 0x01;
             return file;
         },
         false},
        {"first byte of page 12 differs",
         [&] {
             Bytes file = image;
             // Byte 6144 opens the last compared page; a comparison that stopped a page early
             // would miss it.
             file[12 * 512] ^= 0x80;
             return file;
         },
         false},
        {"last byte of page 12 differs",
         [&] {
             Bytes file = image;
             // Byte 6655 is the last one compared.
             file[programmed - 1] ^= 0x01;
             return file;
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qdx::programmedPagesMatch(row.file(), image), row.matches);
    }
}

TEST(ImageCheck, AnEmbeddedImageShorterThanThirteenPagesMatchesNothing) {
    const Bytes image = qdx::test::distinctiveImage();
    const Bytes truncated(image.begin(), image.begin() + 13 * 512 - 1);
    // Both arguments are equal here, so only their length can refuse the match.
    EXPECT_FALSE(qdx::programmedPagesMatch(truncated, truncated));
    EXPECT_FALSE(qdx::programmedPagesMatch(image, truncated));
}

} // namespace
