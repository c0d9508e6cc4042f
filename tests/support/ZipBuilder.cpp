/*
 * Makes zip archives for tests and bends their headers on request. libzip writes the archive into
 * a temporary folder, and its bytes are returned before that folder goes. Declared sizes are then
 * overwritten in place in those bytes, so no offset in the archive moves.
 */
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
    // The source only borrows the content, and libzip reads it in zip_close, so `entries` must
    // stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // libzip owns the source only after a successful add.
      zip_source_free(source);
    } else if (executables.count(name)) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100755u << 16);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  return FileSystem::readBytes(path).value.value_or("");
}

namespace {
uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Every header with that signature whose name is `name` gets `size` at sizeAt.
void patchHeaders(std::string& zip, const std::string& signature, size_t sizeAt, size_t nameLengthAt, size_t nameAt,
                  const std::string& name, uint32_t size) {
  // The signature may also turn up inside entry data, so the name and its length must match too.
  for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
    if (at + nameAt + name.size() > zip.size() || le16(zip, at + nameLengthAt) != name.size() ||
        zip.compare(at + nameAt, name.size(), name) != 0)
      continue;
    // Little-endian: 1000 (0x3E8) becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) zip[at + sizeAt + static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
  }
}
}  // namespace

std::string withDeclaredSize(std::string zip, const std::string& name, uint32_t size) {
  // Local and central headers keep the same fields at different offsets.
  patchHeaders(zip, std::string("PK\x03\x04", 4), 22, 26, 30, name, size);
  patchHeaders(zip, std::string("PK\x01\x02", 4), 24, 28, 46, name, size);
  return zip;
}

}  // namespace krw::test
