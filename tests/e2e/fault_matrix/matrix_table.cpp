/*
 * Turns row figures into fixed-width text and keeps each section's rows in its own file, so that
 * separate tests add up to one table. Rows gather in memory, and nothing is printed or written
 * before the section is destroyed. The section files are the only state that sections share: one
 * written earlier stays in the combined table until a section of the same name replaces it.
 */
#include "matrix_table.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "e2e_support.h"
#include "uidrive.h"
#include "unique_any.h"

namespace qdx::e2e::fault_matrix {
namespace {

// The column widths here must match those passed to cell() and number() in add(), or the bars no
// longer line up.
constexpr char Header[] =
    "row                                | observed                  | Label5     | flash     "
    "| traffic                                | window                  | succ!img | erase!img "
    "| tmp | win!= | crash | result\n";

std::string cell(const std::string& text, std::size_t width) {
    // Cutting first keeps out.size() at or below width, so the subtraction below cannot wrap
    // round. With width 8, "absent" gains two spaces and a longer text loses its end.
    std::string out = text.substr(0, width);
    out.append(width - out.size(), ' ');
    return out;
}

std::string number(int n, std::size_t width) {
    return cell(std::to_string(n), width);
}

std::string number(const std::optional<int>& n, std::size_t width) {
    // A measured 0 prints as "0"; only a missing value prints as "-".
    return n ? number(*n, width) : cell("-", width);
}

std::wstring sectionDir() {
    return qdx::e2e::outPath(L"fault-matrix");
}

// Through the Windows path: the scratch directory is on Wine's Z: drive.
void writeText(const std::wstring& path, const std::string& text) {
    const qdx::win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                    nullptr));
    if (!file) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Every section file, in name order, as one table.
void rebuildCombined() {
    std::vector<std::wstring> names;
    const std::wstring dir = sectionDir();
    WIN32_FIND_DATAW found{};
    const qdx::win::unique_hfind search(::FindFirstFileW((dir + L"\\*.txt").c_str(), &found));
    if (!search) {
        return;
    }
    do {
        names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search.get(), &found));
    // The order in which the search returns names depends on the file system.
    std::sort(names.begin(), names.end());

    std::string table = Header;
    for (const auto& name : names) {
        const auto bytes = qdx::e2e::readFileBytes(dir + L"\\" + name);
        // A section that cannot be read is left out and the others still make the table.
        if (bytes) {
            table.append(bytes->begin(), bytes->end());
        }
    }
    writeText(qdx::e2e::outPath(L"fault-matrix.txt"), table);
}

} // namespace

MatrixSection::MatrixSection(std::string name) : name_(std::move(name)) {}

void MatrixSection::add(const RowFigures& r) {
    lines_ += cell(r.row, 34) + " | " + cell(r.observed, 25) + " | " + cell(r.label5, 10) + " | " +
              cell(r.flash, 9) + " | " + cell(r.traffic, 38) + " | " + cell(r.window, 23) + " | " +
              number(r.successWithoutImage, 8) + " | " + number(r.erasesWithoutVerifiedImage, 9) +
              " | " + number(r.temporaryFilesLeft, 3) + " | " + number(r.windowMismatch, 5) +
              " | " + number(r.crashesOrHangs, 5) + " | " + (r.pass() ? "ok" : "FAIL") + "\n";
}

MatrixSection::~MatrixSection() {
    std::fputs(Header, stdout);
    std::fputs(lines_.c_str(), stdout);
    std::fflush(stdout);
    ::CreateDirectoryW(sectionDir().c_str(), nullptr);
    // Written before the rebuild, which reads the directory and would otherwise miss these rows.
    // The directory call above fails harmlessly when the directory already exists.
    writeText(sectionDir() + L"\\" + qdx::uidrive::fromUtf8(name_) + L".txt", lines_);
    rebuildCombined();
}

} // namespace qdx::e2e::fault_matrix
