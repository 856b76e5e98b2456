#pragma once
// The printed result of the fault matrix: one line per row with the figures that
// must all be 0, on standard output and in e2e-out/fault-matrix.txt.
#include <optional>
#include <string>

namespace qdx::e2e::fault_matrix {

struct RowFigures {
    std::string row;
    std::string observed; // the boxes the run ended with
    std::string label5;
    std::string flash;   // image / untouched / changed / -
    std::string traffic; // what reached the adaptor
    std::string window;  // what the window showed against the adaptor's real state
    int successWithoutImage = 0;
    // Measured only by the rows whose image was not verified; printed "-" elsewhere,
    // where it could only be 0.
    std::optional<int> erasesWithoutVerifiedImage;
    int temporaryFilesLeft = 0;
    int windowMismatch = 0;
    int crashesOrHangs = 0;
    bool expectationsMet = true; // the row's own expected outcome

    bool pass() const {
        return expectationsMet && successWithoutImage == 0 &&
               erasesWithoutVerifiedImage.value_or(0) == 0 && temporaryFilesLeft == 0 &&
               windowMismatch == 0 && crashesOrHangs == 0;
    }
};

// Collects the rows of one test; on destruction prints them and writes the section
// file, then rebuilds fault-matrix.txt from every section written so far.
class MatrixSection {
  public:
    explicit MatrixSection(std::string name);
    MatrixSection(const MatrixSection&) = delete;
    MatrixSection& operator=(const MatrixSection&) = delete;
    ~MatrixSection();

    void add(const RowFigures& row);

  private:
    std::string name_;
    std::string lines_;
};

} // namespace qdx::e2e::fault_matrix
