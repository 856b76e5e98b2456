// SHA-256 against the FIPS 180-2 examples, and across the block edges where the
// padding takes one or two blocks.
#include "sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Views the text's bytes without copying them; the text outlives the call. The length is passed
// along, so no terminator is needed or hashed.
std::string hexOf(const std::string& text) {
    return qdx::sha256Hex(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// GoogleTest finds this by the argument's type and prints the short name, which keeps the message
// of a million bytes out of the output.
void PrintTo(const Vector& v, std::ostream* os) {
    *os << v.name;
}

class Sha256Fips : public ::testing::TestWithParam<Vector> {};

TEST_P(Sha256Fips, GivesThePublishedDigest) {
    EXPECT_EQ(hexOf(GetParam().message), GetParam().digest);
}

// The lengths matter as well as the digests: TwoBlocks has 56 bytes, so its padding spills over,
// and 1000000 is 15625 whole blocks of 64, so its padding takes a block of its own.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Fips,
    ::testing::Values(
        Vector{"OneBlock", "abc",
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}),
    [](const auto& info) { return std::string(info.param.name); });

// 55 bytes fit the length in the same block, 56 do not; 64 is one whole block.
TEST(Sha256, PadsAtTheBlockEdges) {
    // 55 bytes, one padding byte and the 8-byte length make exactly 64.
    EXPECT_EQ(hexOf(std::string(55, 'a')),
              "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    // One byte more makes 65, so the length moves to a second block.
    EXPECT_EQ(hexOf(std::string(56, 'a')),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    // The data fills its block, and the second block holds nothing but padding and length.
    EXPECT_EQ(hexOf(std::string(64, 'a')),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

} // namespace
