// The support log's lines, its file names and which old files go.
#include "support_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Month, day, hour, minute, second and milliseconds all need leading zeros, so a missing one shows
// in the expected texts: 40 ms must appear as 040.
const qdx::UtcTime At{2026, 3, 7, 9, 5, 2, 40};

TEST(SupportLogLine, StartsWithTheUtcTimeAndEndsTheLine) {
    EXPECT_EQ(qdx::formatLogLine(At, "exit code 0"), "2026-03-07T09:05:02.040Z exit code 0\r\n");
}

// A box text of several paragraphs stays one line, so that every line starts with
// its time.
TEST(SupportLogLine, KeepsATextOfSeveralLinesOnOne) {
    // A run of line breaks becomes one separator: the four characters after "failed." give a
    // single " | ", and so does the lone "\n". The "\r" at the end is replaced too, which leaves "
    // | " before the real line end.
    EXPECT_EQ(qdx::formatLogLine(At, "box: failed.\r\n\r\nThe adaptor\nagain\r"),
              "2026-03-07T09:05:02.040Z box: failed. | The adaptor | again | \r\n");
}

TEST(SupportLogName, SortsAsTheStartsItRecords) {
    // The earlier name has the larger number after the p, 99 against 12. It must still sort first,
    // so the time has to come before that number in the name.
    const std::string earlier = qdx::logFileName(At, 99);
    const std::string later = qdx::logFileName({2026, 3, 7, 9, 5, 2, 41}, 12);
    const std::string nextYear = qdx::logFileName({2027, 1, 1, 0, 0, 0, 0}, 7);
    EXPECT_EQ(earlier, "upgrade-20260307-090502-040-p99.log");
    EXPECT_LT(earlier, later);
    EXPECT_LT(later, nextYear);
    EXPECT_TRUE(qdx::isLogFileName(earlier));
}

struct NameCase {
    const char* name;
    bool isLog;
};

class SupportLogNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SupportLogNames, OnlyTheProgramsOwnAreLogs) {
    // The rows have no name generator and GoogleTest numbers them, so the message has to carry the
    // file name.
    EXPECT_EQ(qdx::isLogFileName(GetParam().name), GetParam().isLog) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, SupportLogNames,
                         ::testing::Values(NameCase{"upgrade-20260307-090502-040-p1.log", true},
                                           NameCase{"upgrade-20260307-090502-040-p.log", false},
                                           NameCase{"upgrade-20260307-090502-040-p1.txt", false},
                                           NameCase{"upgrade-2026030x-090502-040-p1.log", false},
                                           NameCase{"notes.log", false},
                                           NameCase{"upgrade-.log", false}, NameCase{"", false}));

// Gives names one day apart from 1 January 2026, oldest first, so the index is the age order. The
// count must stay within the 31 days of the month.
std::vector<std::string> namesFor(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(qdx::logFileName({2026, 1, 1 + i, 0, 0, 0, 0}, 1));
    }
    return names;
}

TEST(SupportLogRotation, DeletesTheOldestBeyondTheKeptCount) {
    std::vector<std::string> names = namesFor(13);
    // Mixed up so that the result cannot depend on the order in which a directory lists its files.
    std::vector<std::string> shuffled = {names[5], names[12], names[0], names[9], names[2],
                                         names[1], names[11], names[3], names[4], names[6],
                                         names[7], names[8],  names[10]};
    shuffled.push_back("notes.txt");
    // 13 logs with 10 kept leaves the three oldest, given oldest first. notes.txt neither counts
    // nor appears.
    EXPECT_EQ(qdx::logsToDelete(shuffled, 10),
              (std::vector<std::string>{names[0], names[1], names[2]}));
}

TEST(SupportLogRotation, DeletesNothingUpToTheKeptCount) {
    EXPECT_TRUE(qdx::logsToDelete(namesFor(10), 10).empty());
    EXPECT_TRUE(qdx::logsToDelete(namesFor(3), 10).empty());
}

TEST(SupportLogRotation, NeverChoosesAnotherFile) {
    std::vector<std::string> names = namesFor(11);
    names.insert(names.begin(), {"a.log", "upgrade-old.log", "readme.txt"});
    // Only 11 of the 14 names are logs, so just one goes. The expected name is built anew because
    // the insertion moved the oldest log away from names[0].
    EXPECT_EQ(qdx::logsToDelete(names, 10), std::vector<std::string>{namesFor(1)[0]});
}

} // namespace
