// A fresh folder of a test's own under $TMPDIR (or /tmp), removed with everything in it when the
// object goes.
#pragma once

#include <string>

class TempFolder {
  public:
    // The folder is named korvath-TAG-XXXXXX; throws std::runtime_error when it cannot be made.
    explicit TempFolder(const std::string &tag = "test");
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder itself, or `name` (which may hold sub-folders) inside it.
    std::string path(const std::string &name = "") const;

  private:
    std::string root_;
};
