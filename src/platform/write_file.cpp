#include "platform/write_file.hpp"

#include "platform/file_writer.hpp"

namespace velloquin::platform {

IoStatus write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    WriteOptions options) {
  auto writer = FileWriter::create(path, options.create_new);
  if (!writer) return io_fail(std::move(writer.error()));
  if (auto written = writer->write(bytes); !written) return written;
  if (options.sync) {
    if (auto synced = writer->sync(); !synced) return synced;
  }
  return writer->close();
}

IoStatus write_file(const std::filesystem::path& path, std::string_view bytes, WriteOptions options) {
  return write_file(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      options);
}

}  // namespace velloquin::platform
