// ExtractResource under Wine: this executable carries the firmware image as its
// own resource (type "QDX", name "U"), and the copy on disk is compared with the
// image file the build embedded, read back at run time.
#include "extract_resource.h"

#include "box_watcher.h"
#include "test_windows.h"
#include "unique_any.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using qdx::win::ExtractResource;

namespace {

using Bytes = std::vector<char>;

// Yields an empty vector when the file cannot be opened, so a missing file shows up as size 0 and
// not as an error of its own. The buffer iterators take the bytes unformatted, white space
// included.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content: trunc drops what an earlier, longer file held.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Read on the first call and kept for the rest of the run, so the tests here compare with the same
// bytes.
const Bytes& image() {
    static const Bytes bytes = readFile(QDX_FIRMWARE_PATH);
    return bytes;
}

// Fills `size` bytes with the letters a to z over and over. With 3000 bytes the last index is
// 2999, and 2999 % 26 is 9, so the content ends in 'j'. The result depends on the size alone, so a
// test can build it again to compare.
Bytes oldContent(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    return bytes;
}

// True for a directory as well as for a file.
bool exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit among them, so it must be ruled out
// first or a missing path would pass as a directory.
bool isDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A fresh directory under the prefix's temporary directory, removed with its
// content at the end.
class ScratchDirectory {
  public:
    // The process id keeps test programs running at the same time apart, and the counter keeps the
    // directories of one process apart: the second one of process 120 is "qdx-res-120-2".
    // GetTempPathA ends its result with a backslash, so none is added here.
    ScratchDirectory() {
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        static int counter = 0;
        path_ = std::string(temp) + "qdx-res-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++counter);
        ::CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~ScratchDirectory() { remove(path_); }
    std::string file(const char* name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

  private:
    // Works from the inside out, since RemoveDirectoryA takes only an empty directory:
    // subdirectories are handled by recursion, files are deleted, and `path` itself comes last.
    // Files get normal attributes first because DeleteFileA refuses a read-only one, and the
    // failure cases below leave such files behind.
    static void remove(const std::string& path) {
        WIN32_FIND_DATAA found;
        const qdx::win::unique_hfind search(::FindFirstFileA((path + "\\*").c_str(), &found));
        if (search) {
            do {
                const std::string name = found.cFileName;
                // Following these two entries would send the recursion back into the same
                // directory or up into its parent.
                if (name == "." || name == "..") {
                    continue;
                }
                const std::string child = path + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    remove(child);
                } else {
                    ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileA(child.c_str());
                }
            } while (::FindNextFileA(search.get(), &found));
        }
        ::RemoveDirectoryA(path.c_str());
    }

    std::string path_;
};

TEST(FirmwareImage, TheImageReadForComparisonIsTheWholeImage) {
    // Guards every comparison below against an empty or partial reference.
    ASSERT_EQ(image().size(), 8192u);
    // The size check above is what makes this offset valid. 6656 is 13 × 512 and 8192 is 16 × 512,
    // so the tail covers blocks 13 to 15, in line with the numbers in the two markers searched
    // for.
    const std::string neverSent(image().begin() + 6656, image().end());
    EXPECT_NE(neverSent.find("QDX-NEVER-SENT-PAGE-13|"), std::string::npos);
    EXPECT_NE(neverSent.find("QDX-NEVER-SENT-PAGE-15|"), std::string::npos);
}

TEST(ExtractResource, WritesExactlyTheImage) {
    ASSERT_EQ(image().size(), 8192u);
    struct Case {
        const char* label;
        std::size_t existingSize; // 0: no file before
    };
    // 20000 bytes is more than the image's 8192, so a write without truncation would leave 11808
    // old bytes at the end. 100 bytes is less, so there the file has to grow.
    const Case cases[] = {
        {"fresh path", 0},
        {"longer existing file is truncated", 20000},
        {"shorter existing file", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        const std::string target = scratch.file("image.tmp");
        if (c.existingSize != 0) {
            writeFile(target, oldContent(c.existingSize));
        }
        // Watches from before the call until finish(), so a box shown at any moment of a
        // successful extraction would be noticed.
        qdx::test::BoxWatcher watcher;
        EXPECT_TRUE(ExtractResource("U", "QDX", target.c_str()));
        EXPECT_FALSE(watcher.finish().seen) << "an error box appeared";
        const Bytes written = readFile(target);
        EXPECT_EQ(written.size(), 8192u);
        // Compared as a bool, so that a mismatch prints one line and not thousands of bytes.
        EXPECT_TRUE(written == image()) << "the file differs from the image";
        // Closed: another opener without sharing gets it at once.
        const qdx::win::unique_hfile again(
            ::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(again) << "the file was left open";
    }
}

// What lies at the target path before the call. The value decides how the path is prepared, which
// attribute is set and what has to be found there afterwards, so a new value needs a look at all
// three switches.
enum class Target {
    Absent,          // nothing there
    ExistingFile,    // a writable file with old content
    ReadOnlyFile,    // a read-only file with old content
    HiddenFile,      // a hidden file with old content
    SystemFile,      // a system file with old content
    Directory,       // a directory of that name
    HeldOpenFile,    // a file another handle holds open without sharing
    InMissingFolder, // a file in a directory that does not exist
};

// The attribute to put on the prepared file, or 0 when there is none to set and none to check
// afterwards.
DWORD attributesFor(Target target) {
    switch (target) {
    case Target::ReadOnlyFile:
        return FILE_ATTRIBUTE_READONLY;
    case Target::HiddenFile:
        return FILE_ATTRIBUTE_HIDDEN;
    case Target::SystemFile:
        return FILE_ATTRIBUTE_SYSTEM;
    default:
        return 0;
    }
}

// Each row makes the extraction fail for one reason: the resource is not found, or the target
// cannot be written. The box has to look the same for both kinds, and what was at the target must
// still be there. The first three rows name a resource that does not exist, the other six a path
// that cannot take the file.
TEST(ExtractResource, EveryFailureShowsTheErrorBoxAndChangesNothing) {
    struct Case {
        const char* label;
        const char* name;
        const char* type;
        Target target;
    };
    // "u2" is in lower case while the other names are in upper case. The expected text is built
    // from the name as passed, so a box that changed its case would fail.
    const Case cases[] = {
        {"unknown name", "NOSUCH", "QDX", Target::Absent},
        {"unknown type", "U", "NOTYPE", Target::Absent},
        {"unknown name, existing file", "u2", "QDX", Target::ExistingFile},
        {"read-only file", "U", "QDX", Target::ReadOnlyFile},
        {"hidden file", "U", "QDX", Target::HiddenFile},
        {"system file", "U", "QDX", Target::SystemFile},
        {"directory", "U", "QDX", Target::Directory},
        {"held open without sharing", "U", "QDX", Target::HeldOpenFile},
        {"missing folder", "U", "QDX", Target::InMissingFolder},
    };
    const Bytes old = oldContent(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDirectory scratch;
        // The folder "missing" is not created anywhere in this test, which is what makes the path
        // unusable.
        const std::string target = c.target == Target::InMissingFolder
                                       ? scratch.file("missing\\image.tmp")
                                       : scratch.file("image.tmp");
        // Declared outside the switch so that the handle stays open across the call. It stays
        // empty for the rows that hold nothing open.
        qdx::win::unique_hfile holder;
        switch (c.target) {
        case Target::ExistingFile:
        case Target::ReadOnlyFile:
        case Target::HiddenFile:
        case Target::SystemFile:
        case Target::HeldOpenFile:
            writeFile(target, old);
            break;
        case Target::Directory:
            ASSERT_TRUE(::CreateDirectoryA(target.c_str(), nullptr));
            break;
        default:
            break;
        }
        // Set after the content has been written, since a file that is already read-only could not
        // be filled.
        const DWORD attributes = attributesFor(c.target);
        if (attributes != 0) {
            ASSERT_TRUE(::SetFileAttributesA(target.c_str(), attributes));
        }
        if (c.target == Target::HeldOpenFile) {
            // Share mode 0 makes other attempts to open the file fail until this handle is closed.
            holder.reset(::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder);
        }

        // Made anew for each row and destroyed at its end, so that one row's window states do not
        // carry over to the next.
        const qdx::test::TestWindow application(L"QdxApplication", false);
        const qdx::test::TestWindow other(L"QdxTestOther", true);
        ASSERT_NE(application.get(), nullptr);
        ASSERT_NE(other.get(), nullptr);
        qdx::test::BoxWatcher watcher(IDOK, {other.get()});
        EXPECT_FALSE(ExtractResource(c.name, c.type, target.c_str()));
        const qdx::test::BoxSnapshot box = watcher.finish();
        // Has to be released before the file is read back below: readFile could not open it
        // otherwise, and its empty result would look like changed content. The scratch directory
        // could not delete it either.
        holder.reset();

        ASSERT_TRUE(box.seen) << "no error box";
        // The second line names the resource as name/type, for example "NOSUCH/QDX" in the first
        // row. The names are plain ASCII, so widening them char by char gives the right text.
        const std::wstring expectedText = L"找不到资源数据！\r\n" +
                                          std::wstring(c.name, c.name + std::strlen(c.name)) +
                                          L"/" + std::wstring(c.type, c.type + std::strlen(c.type));
        EXPECT_EQ(box.text, expectedText);
        EXPECT_EQ(box.caption, L"资源错误");
        EXPECT_EQ(box.icon, ::LoadIcon(nullptr, IDI_ERROR)) << "not the error icon";
        EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
        EXPECT_EQ(box.owner, application.get());
        EXPECT_EQ(box.watchedEnabled, std::vector<bool>{false})
            << "the other window stayed enabled while the box was open";
        EXPECT_TRUE(::IsWindowEnabled(other.get())) << "not enabled again after the box";
        EXPECT_TRUE(::IsWindowEnabled(application.get()));

        // Rows that started with nothing must end with nothing, and the directory must still be
        // one. The default covers the five kinds of target that began as a file with the old
        // content.
        switch (c.target) {
        case Target::Absent:
        case Target::InMissingFolder:
            EXPECT_FALSE(exists(target)) << "a file was written";
            break;
        case Target::Directory:
            EXPECT_TRUE(isDirectory(target));
            break;
        default:
            EXPECT_TRUE(readFile(target) == old) << "the old content changed";
            break;
        }
        if (attributes != 0) {
            EXPECT_NE(::GetFileAttributesA(target.c_str()) & attributes, 0u)
                << "the attribute was lost";
        }
    }
}

// Stand-ins for the write: the first half of the bytes really written, reported as a
// successful call that moved less (a full volume); or a failed call after half.
class HalfWriter final : public qdx::win::FileWriter {
  public:
    // `callFails` picks what the caller is told; the bytes that reach the disk are the same either
    // way.
    explicit HalfWriter(bool callFails) : callFails_(callFails) {}
    BOOL writeFile(HANDLE file, const void* bytes, DWORD size, DWORD* written) override {
        // Half of the 8192 bytes is 4096. The real call also fills in `written`, so the count is
        // right even when failure is reported below.
        const BOOL wrote = ::WriteFile(file, bytes, size / 2, written, nullptr);
        if (!callFails_) {
            return wrote;
        }
        ::SetLastError(ERROR_DISK_FULL);
        // The error code is set after the real WriteFile, which could otherwise overwrite it.
        return FALSE;
    }

  private:
    bool callFails_;
};
// Kept at namespace scope because the test parameters hold pointers to these two objects and are
// used long after the parameter list was built.
HalfWriter writeHalfAndSucceed(false);
HalfWriter writeHalfAndFail(true);

// One way of writing too little. `name` also becomes the end of the test's name, so it may hold
// only letters, digits and underscores.
struct ShortWriteCase {
    const char* name;
    qdx::win::FileWriter* write;
    std::size_t existingSize; // 0: no file before
};

class ExtractShortWrite : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(ExtractShortWrite, PartOfTheImageIsNeverLeftBehind) {
    const ShortWriteCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string target = scratch.file("image.tmp");
    if (c.existingSize != 0) {
        writeFile(target, oldContent(c.existingSize));
    }
    // Positive control: the stand-in really leaves half the image on disk.
    {
        // A separate directory leaves the target as prepared. `file` is declared after it and so
        // is closed before the directory is removed.
        ScratchDirectory probeDir;
        const std::string probe = probeDir.file("probe.tmp");
        const qdx::win::unique_hfile file(
            ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        c.write->writeFile(file.get(), image().data(), static_cast<DWORD>(image().size()),
                           &written);
        EXPECT_EQ(written, image().size() / 2);
    }
    qdx::test::BoxWatcher watcher;
    EXPECT_FALSE(qdx::win::extractResourceWith(*c.write, "U", "QDX", target.c_str()));
    EXPECT_TRUE(watcher.finish().seen) << "the failure was not reported";
    // This holds for the row with a 20000-byte old file as well: once writing has begun the old
    // content is lost, so no file at all is the expected end and not the old one.
    EXPECT_FALSE(exists(target)) << "part of the image was left in the file";
}

// A caller that waits for another holder of the file removes the part itself, once,
// before the box says what failed.
TEST(ExtractPartialFile, GoesThroughTheCallersRemover) {
    // The three variables start with values that fail the checks below, so a remover that is not
    // called cannot pass unnoticed.
    ScratchDirectory scratch;
    const std::string target = scratch.file("image.tmp");
    int removals = 0;
    bool partThere = false;
    bool boxBefore = true;
    qdx::test::BoxWatcher watcher;
    EXPECT_FALSE(
        qdx::win::extractResourceWith(writeHalfAndSucceed, "U", "QDX", target.c_str(), [&] {
            ++removals;
            partThere = readFile(target).size() == image().size() / 2;
            boxBefore = qdx::test::findOwnMessageBox() != nullptr;
            ::DeleteFileA(target.c_str());
        }));
    EXPECT_TRUE(watcher.finish().seen) << "the failure was not reported";
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(partThere) << "the part was deleted before the remover had it";
    EXPECT_FALSE(boxBefore) << "the box came before the part was removed";
    EXPECT_FALSE(exists(target));
}

// The last argument turns the `name` of each row into its suffix, so a failure reads as
// .../FailedCallAfterHalf and not as a bare index.
INSTANTIATE_TEST_SUITE_P(
    Writes, ExtractShortWrite,
    ::testing::Values(ShortWriteCase{"ShortButSuccessfulCall", &writeHalfAndSucceed, 0},
                      ShortWriteCase{"FailedCallAfterHalf", &writeHalfAndFail, 0},
                      ShortWriteCase{"ShortWriteOverAnOldFile", &writeHalfAndSucceed, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
