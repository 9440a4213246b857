#include "platform/zip.h"

#include <zip.h>

#include "platform/error.h"

namespace platform::zip {
namespace {

constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr zip_uint16_t kDosMidnight = 0;
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

std::string error_text(::zip* za) {
  return zip_strerror(za);
}

}  // namespace

Writer::Writer(const std::filesystem::path& path) {
  int code = 0;
  za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za_) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(text);
  }
}

Writer::~Writer() {
  if (za_) zip_discard(za_);
}

void Writer::add(std::string_view name, std::string data) {
  if (!za_) throw Error("The archive is already finished");
  const std::string& bytes = data_.emplace_back(std::move(data));
  zip_source_t* source = zip_source_buffer(za_, bytes.data(), bytes.size(), 0);
  if (!source) throw Error(error_text(za_));
  const std::string entry(name);
  zip_int64_t index = zip_file_add(za_, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw Error(error_text(za_));
  }
  auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za_, i, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_dostime(za_, i, kDosMidnight, kDosDate1980, 0) != 0 ||
      zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0)
    throw Error(error_text(za_));
}

void Writer::finish() {
  if (!za_) throw Error("The archive is already finished");
  if (zip_close(za_) != 0) {
    std::string text = error_text(za_);
    zip_discard(za_);
    za_ = nullptr;
    throw Error(text);
  }
  za_ = nullptr;
  data_.clear();
}

}  // namespace platform::zip
