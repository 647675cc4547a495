#include "image_encode/png_encoder.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include <spng.h>
#include <zlib.h>

#include <fmt/format.h>

#include "error/io_error.hpp"
#include "platform/file_writer.hpp"

namespace velloquin::image_encode {
namespace {

using image_decode::ColorType;
using image_decode::DecodedImage;
using image_decode::RgbaImage;

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

// What libspng needs of an image: its shape and its samples (16-bit ones in native
// byte order, which libspng's PNG format expects).
struct ImageView {
  std::uint32_t width;
  std::uint32_t height;
  ColorType color;
  const void* samples;
  std::size_t bytes;
};

ImageView view_of(const DecodedImage& image) {
  if (image_decode::is_16_bit(image.color)) {
    return ImageView{image.width, image.height, image.color, image.samples16.data(),
                     image.samples16.size() * 2};
  }
  return ImageView{image.width, image.height, image.color, image.samples8.data(), image.samples8.size()};
}

ImageView view_of(const RgbaImage& image) {
  return ImageView{image.width, image.height, ColorType::rgba8, image.pixels.data(), image.pixels.size()};
}

std::string failure(std::string_view reason) {
  return fmt::format("PNG encoding failed: {}", reason);
}
std::string failure(int error) {
  return failure(spng_strerror(error));
}

std::uint8_t png_color_type(ColorType color) {
  switch (image_decode::channel_count(color)) {
    case 1:
      return SPNG_COLOR_TYPE_GRAYSCALE;
    case 2:
      return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    case 3:
      return SPNG_COLOR_TYPE_TRUECOLOR;
    default:
      return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  }
}

// Where the encoder's bytes go: a growing buffer, or a file whose write failure keeps
// the operating system's text.
struct Sink {
  std::vector<std::uint8_t>* buffer = nullptr;
  std::FILE* file = nullptr;
  int write_errno = 0;
  platform::FileWriter* writer = nullptr;
  std::optional<error::IoError> writer_error;
};

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* sink = static_cast<Sink*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (sink->buffer != nullptr) {
    sink->buffer->insert(sink->buffer->end(), bytes, bytes + length);
    return 0;
  }
  if (sink->writer != nullptr) {
    if (auto written = sink->writer->write(std::span(bytes, length)); !written) {
      sink->writer_error = std::move(written.error());
      return SPNG_IO_ERROR;
    }
    return 0;
  }
  errno = 0;
  if (std::fwrite(bytes, 1, length, sink->file) != length) {
    sink->write_errno = errno != 0 ? errno : EIO;
    return SPNG_IO_ERROR;
  }
  return 0;
}

CodecResult<void> encode(const ImageView& view, PngCompression compression, Sink& sink) {
  const std::uint64_t expected = std::uint64_t{view.width} * view.height *
                                 image_decode::channel_count(view.color) *
                                 (image_decode::is_16_bit(view.color) ? 2 : 1);
  if (view.width == 0 || view.height == 0) return std::unexpected(failure("the image has no pixels"));
  if (expected != view.bytes)
    return std::unexpected(failure("the pixel buffer does not match the image size"));

  std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return std::unexpected(failure(SPNG_EMEM));
  if (int err = spng_set_png_stream(ctx.get(), write_to_sink, &sink)) return std::unexpected(failure(err));
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE,
                  compression == PngCompression::fastest ? SPNG_FILTER_CHOICE_UP : SPNG_FILTER_CHOICE_ALL);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL,
                  compression == PngCompression::standard ? Z_DEFAULT_COMPRESSION : Z_BEST_SPEED);

  spng_ihdr ihdr{};
  ihdr.width = view.width;
  ihdr.height = view.height;
  ihdr.bit_depth = image_decode::is_16_bit(view.color) ? 16 : 8;
  ihdr.color_type = png_color_type(view.color);
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return std::unexpected(failure(err));
  if (int err = spng_encode_image(ctx.get(), view.samples, view.bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    if (sink.writer_error) return std::unexpected(sink.writer_error->display());
    if (sink.write_errno != 0) return std::unexpected(error::IoError::from_errno(sink.write_errno).display());
    return std::unexpected(failure(err));
  }
  return {};
}

CodecResult<std::vector<std::uint8_t>> encode_to_buffer(const ImageView& view, PngCompression compression) {
  std::vector<std::uint8_t> buffer;
  Sink sink;
  sink.buffer = &buffer;
  if (auto done = encode(view, compression, sink); !done) return std::unexpected(std::move(done.error()));
  return buffer;
}

CodecResult<void> write_file(const std::filesystem::path& path, const ImageView& view,
                             PngCompression compression) {
  errno = 0;
  // "e": close-on-exec, so a tool started while the file is being written never inherits it.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wbe"));
  if (!file) return std::unexpected(error::IoError::last_os_error().display());
  Sink sink;
  sink.file = file.get();
  if (auto done = encode(view, compression, sink); !done) return std::unexpected(std::move(done.error()));
  errno = 0;
  if (std::fclose(file.release()) != 0) return std::unexpected(error::IoError::last_os_error().display());
  return {};
}

}  // namespace

CodecResult<std::vector<std::uint8_t>> encode_png(const DecodedImage& image, PngCompression compression) {
  return encode_to_buffer(view_of(image), compression);
}

CodecResult<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, PngCompression compression) {
  return encode_to_buffer(view_of(image), compression);
}

CodecResult<void> write_png_file(const std::filesystem::path& path, const DecodedImage& image,
                                 PngCompression compression) {
  return write_file(path, view_of(image), compression);
}

CodecResult<void> write_png_file(const std::filesystem::path& path, const RgbaImage& image,
                                 PngCompression compression) {
  return write_file(path, view_of(image), compression);
}

CodecResult<void> write_png_file_at(const platform::DirectoryHandle& folder,
                                    const std::filesystem::path& name, const DecodedImage& image,
                                    PngCompression compression) {
  auto writer = platform::FileWriter::create_at(folder, name);
  if (!writer) return std::unexpected(writer.error().display());
  Sink sink;
  sink.writer = &*writer;
  if (auto done = encode(view_of(image), compression, sink); !done)
    return std::unexpected(std::move(done.error()));
  if (auto closed = writer->close(); !closed) return std::unexpected(closed.error().display());
  return {};
}

}  // namespace velloquin::image_encode
