/*
 * Writes a zip archive through libzip while doing the deflating itself with one reused zlib
 * stream. add() registers an Entry holding a maker function; libzip then calls on_source back, and
 * its first question about size or attributes runs the maker and compresses the result. The bytes
 * are dropped once libzip closes the source. finish() has to be called for the archive to be
 * written, and it rethrows an exception thrown by a maker.
 */
#include "platform/zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/error.h"

namespace platform::zip {
namespace {

// DOS dates hold years since 1980 from bit 9, the month from bit 5 and the day below: 0 | 32 | 1 =
// 33. A fixed date keeps the time of the run out of the archive.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr zip_uint16_t kDosMidnight = 0;
// The Unix mode sits in the upper 16 bits of the external attributes; 0100644 is a regular file,
// writable by its owner and readable by everyone.
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

std::string error_text(::zip* za) {
  return zip_strerror(za);
}

// libzip's default deflate: level 9, a raw stream with a 32 KiB window, memory level 9; written
// with the flags libzip gives it (bit 1: maximum compression) and "version needed" 2.0.
constexpr int kLevel = Z_BEST_COMPRESSION;
constexpr int kMemLevel = 9;
constexpr zip_uint16_t kMaximumCompression = 1 << 1;
// Mask over both level bits (value 6), of which kMaximumCompression sets the lower (value 2).
constexpr zip_uint16_t kLevelBits = 3 << 1;
constexpr zip_uint16_t kDeflateVersion = 20;

}  // namespace

// One deflate stream for every entry: libzip would set up a stream of ~400 KB per entry, whose
// allocation and page faults cost more than compressing a page. Its output is libzip's, byte for
// byte (zlib's output does not depend on how the input is handed over).
class Writer::Deflater {
 public:
  Deflater() {
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Error("Out of memory");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string compress(std::string_view in) {
    constexpr std::size_t kStep = 1u << 30;  // zlib counts in 32 bits
    // Starts a fresh stream while keeping the memory allocated by the constructor.
    if (deflateReset(&z_) != Z_OK) throw Error("Compression failed");
    std::string out(deflateBound(&z_, in.size()), '\0');
    std::size_t in_done = 0, out_done = 0;
    for (;;) {
      const std::size_t in_step = std::min(in.size() - in_done, kStep);
      // Z_FINISH may be given only with the last piece of input; for 2.5 GiB the first two steps
      // of 1 GiB go in with Z_NO_FLUSH.
      const bool last = in_done + in_step == in.size();
      if (out_done == out.size()) out.resize(out.size() * 2);
      const std::size_t out_step = std::min(out.size() - out_done, kStep);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + in_done));
      z_.avail_in = static_cast<uInt>(in_step);
      z_.next_out = reinterpret_cast<Bytef*>(out.data() + out_done);
      z_.avail_out = static_cast<uInt>(out_step);
      const int ret = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      // Advances by what zlib really took and wrote, as a call can stop early when the output is
      // full.
      in_done += in_step - z_.avail_in;
      out_done += out_step - z_.avail_out;
      if (ret == Z_STREAM_END) break;
      // Z_BUF_ERROR only means that this call could make no progress; the loop goes round with
      // more room.
      if (ret != Z_OK && ret != Z_BUF_ERROR) throw Error("Compression failed");
    }
    out.resize(out_done);
    return out;
  }

 private:
  z_stream z_{};
};

// One entry's source: libzip asks its size before reading it and again after, so the bytes
// are made and deflated at the first question, kept until libzip has copied them, and only
// their sizes after. An empty entry is left to libzip to deflate.
struct Writer::Entry {
  Entry(Writer* w, Maker m) : writer(w), make(std::move(m)) {}

  // Not owned. The Writer must stay in place until libzip frees the source, because making the
  // bytes uses its deflater and failed_.
  Writer* writer;
  Maker make;
  std::string bytes;  // deflated; empty for an empty entry
  std::size_t size = 0;
  std::size_t stored = 0;
  std::uint32_t crc = 0;
  std::size_t read = 0;
  bool made = false;
  zip_error_t error{};

  bool deflated() const { return size > 0; }

  // Runs the maker and compresses once; later calls return at once. The checksum is taken over the
  // raw bytes, before they are dropped in favour of the deflated ones.
  bool ensure_made() {
    if (made) return true;
    try {
      std::string raw = make();
      size = raw.size();
      if (deflated()) {
        crc = static_cast<std::uint32_t>(
            crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.data()), size));
        bytes = writer->deflater().compress(raw);
      }
    } catch (...) {
      // An exception must not pass through libzip's C frames, so the first one is kept for
      // finish() to rethrow and libzip sees a read error.
      if (!writer->failed_) writer->failed_ = std::current_exception();
      zip_error_set(&error, ZIP_ER_READ, 0);
      return false;
    }
    // Releases whatever the maker had captured, such as the raw data passed to add().
    make = nullptr;
    stored = bytes.size();
    made = true;
    return true;
  }
};

long long Writer::on_source(void* state, void* data, unsigned long long len, int cmd) {
  auto* e = static_cast<Entry*>(state);
  switch (static_cast<zip_source_cmd_t>(cmd)) {
    // The list ends at -1. Seeking is not offered, so the bytes are read once from front to back.
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
      if (!st || !e->ensure_made()) return -1;
      zip_stat_init(st);
      st->valid =
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      st->size = e->size;
      st->comp_size = e->stored;
      // Reporting deflate tells libzip that the bytes are already compressed and can be copied as
      // they are.
      st->comp_method = e->deflated() ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
      st->encryption_method = ZIP_EM_NONE;
      if (e->deflated()) {
        // libzip reads only compressed bytes here, so the checksum of the raw data has to come
        // from the entry.
        st->valid |= ZIP_STAT_CRC;
        st->crc = e->crc;
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &e->error);
      if (!attributes || !e->ensure_made()) return -1;
      if (e->deflated()) {
        attributes->valid |=
            ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes->version_needed = kDeflateVersion;
        attributes->general_purpose_bit_mask = kLevelBits;
        attributes->general_purpose_bit_flags = kMaximumCompression;
      }
      return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_OPEN:
      if (!e->ensure_made()) return -1;
      // After a close, bytes is empty while stored keeps its size, so a second open fails instead
      // of yielding an empty entry. An empty entry has 0 for both and can be opened again.
      if (e->bytes.size() != e->stored) {  // already read and dropped
        zip_error_set(&e->error, ZIP_ER_INTERNAL, 0);
        return -1;
      }
      e->read = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Gives 0 once everything has been read, which libzip takes as the end of the data.
      const std::size_t n = std::min<std::size_t>(len, e->bytes.size() - e->read);
      std::memcpy(data, e->bytes.data() + e->read, n);
      e->read += n;
      return static_cast<long long>(n);
    }
    case ZIP_SOURCE_CLOSE:
      // Swapping with a temporary gives the memory back; clear() could keep the capacity.
      std::string().swap(e->bytes);
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&e->error);
      // The entry ends here; libzip owns it from the moment its source was created.
      delete e;
      return 0;
    default:
      zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

Writer::Writer(const std::filesystem::path& path) {
  int code = 0;
  za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za_) {
    // There is no archive handle to ask after a failed open, so the text is made from the bare
    // code.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(text);
  }
}

Writer::~Writer() {
  // Without a successful finish() the pending changes are dropped and no archive is written.
  if (za_) zip_discard(za_);
}

void Writer::add(std::string_view name, std::string data) {
  // Moves the data out, so this maker works for a single call; ensure_made() does not call it
  // again after success.
  add(name, [data = std::move(data)]() mutable { return std::move(data); });
}

// The maker runs when libzip asks for the entry, not here, so anything it refers to must live
// until finish() is done.
void Writer::add(std::string_view name, Maker make) {
  if (!za_) throw Error("The archive is already finished");
  auto* entry = new Entry(this, std::move(make));
  zip_error_init(&entry->error);
  auto callback = [](void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<zip_int64_t>(on_source(state, data, len, cmd));
  };
  zip_source_t* source = zip_source_function(za_, callback, entry);
  if (!source) {
    // No source took over the entry, so it is deleted by hand.
    zip_error_fini(&entry->error);
    delete entry;
    throw Error(error_text(za_));
  }
  const std::string entry_name(name);
  zip_int64_t index = zip_file_add(za_, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive did not take the source. Freeing it sends ZIP_SOURCE_FREE, which deletes the
    // entry, so a delete here would be a second one.
    zip_source_free(source);
    throw Error(error_text(za_));
  }
  auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za_, i, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_dostime(za_, i, kDosMidnight, kDosDate1980, 0) != 0 ||
      zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0)
    throw Error(error_text(za_));
}

Writer::Deflater& Writer::deflater() {
  // Created on first use, so an archive with only empty entries never sets up a stream.
  if (!deflater_) deflater_ = std::make_unique<Deflater>();
  return *deflater_;
}

void Writer::finish() {
  if (!za_) throw Error("The archive is already finished");
  if (zip_close(za_) != 0) {
    // Copied before zip_discard frees the handle that the message belongs to.
    std::string text = error_text(za_);
    zip_discard(za_);
    // Cleared before throwing, so the destructor does not discard the same handle again.
    za_ = nullptr;
    // A maker's own exception says more than the read error libzip reports for it, so it goes
    // first.
    if (failed_) std::rethrow_exception(failed_);
    throw Error(text);
  }
  za_ = nullptr;
}

}  // namespace platform::zip
