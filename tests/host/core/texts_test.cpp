/*
 * Compares the texts shown to the user, word for word, with what they should say. One table covers
 * the message about windows that stayed open, for one, two and three titles, and a single test
 * covers the message about the image. Both must finish with the same ending, which is kept once in
 * kNothingSent.
 */
#include "texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qdx {
namespace {

struct SiblingsRow {
    const char* name;
    std::vector<std::string> titles;
    const char* firstSentences;
};

void PrintTo(const SiblingsRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr const char* kNothingSent =
    "\r\n\r\nNothing was sent to the adaptor: its firmware was not changed.";

// Three lengths cover the forms of the list: one title takes "it", two are joined by "and", and
// three need a comma before the last "and".
const SiblingsRow kSiblings[] = {
    {"One",
     {"Quillodex Monitor"},
     "The window \"Quillodex Monitor\" did not close. Close it and try again."},
    {"Two",
     {"Quillodex Monitor", "Log"},
     "The windows \"Quillodex Monitor\" and \"Log\" did not close. Close them and try again."},
    {"Three",
     {"Quillodex Monitor", "Log", "Setup"},
     "The windows \"Quillodex Monitor\", \"Log\" and \"Setup\" did not close. Close them and try "
     "again."},
};

class SiblingsStillOpen : public ::testing::TestWithParam<SiblingsRow> {};

TEST_P(SiblingsStillOpen, NamesEveryWindowInOneSentence) {
    EXPECT_EQ(siblingsStillOpenText(GetParam().titles),
              std::string(GetParam().firstSentences) + kNothingSent);
}

INSTANTIATE_TEST_SUITE_P(Titles, SiblingsStillOpen, ::testing::ValuesIn(kSiblings),
                         [](const ::testing::TestParamInfo<SiblingsRow>& info) {
                             return std::string(info.param.name);
                         });

// Built at compile time from the path and the common ending: the joins must leave
// no terminator or byte out.
TEST(JoinedTexts, ImageNotPreparedNamesThePathAndEndsAsTheOtherRefusals) {
    // A terminator left between the joined parts would either cut the text short or stay inside
    // it, and the comparison fails in both cases.
    EXPECT_EQ(std::string(ImageNotPreparedText),
              std::string("The firmware image could not be prepared in C:\\upgrade.tmp.") +
                  kNothingSent);
}

} // namespace
} // namespace qdx
