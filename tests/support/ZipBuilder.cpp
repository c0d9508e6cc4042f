#include "ZipBuilder.h"

#include <zip.h>

#include <stdexcept>

#include "TempDir.h"
#include "platform/fs/FileSystem.h"

namespace krw::test {

std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries,
                     const std::set<std::string>& executables) {
  TempDir dir;
  const std::string path = dir / "built.zip";
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    if (name.ends_with("/")) {
      zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
    } else if (executables.count(name)) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100755u << 16);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  return FileSystem::readBytes(path).value.value_or("");
}

}  // namespace krw::test
