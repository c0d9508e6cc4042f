#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace krw {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krw-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
    fsPath_ = path_;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(fsPath_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  const std::filesystem::path& fsPath() const { return fsPath_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes bytes to a file below the folder, making its folders; gives the file's path.
  std::string write(const std::string& relative, const std::string& bytes) const {
    const auto file = fsPath_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  // The whole content of a file; "" for one that cannot be read.
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
  std::filesystem::path fsPath_;
};

}  // namespace krw
