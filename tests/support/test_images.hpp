/*
 * Builds PNG, JPEG and WebP images in memory from plain sample arrays and a small settings struct,
 * so a test can choose layout, bit depth, colour space and size. Each encoder hands its samples to
 * the library, copies the library's buffer into a Bytes and releases the original. PNG bytes can
 * also be written by hand from chunks, or decoded again into RGBA with libspng. Library failures
 * are reported as test failures where they are checked, and the helper still returns a value.
 * ScratchFolder gives such files a directory that lasts as long as the object.
 */
#pragma once

// Images made at test time with the real libraries, and a scratch folder for them.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <spng.h>
#include <webp/encode.h>

#include <gtest/gtest.h>

namespace velloquin::test_images {

using Bytes = std::vector<std::uint8_t>;

// Owns its directory for as long as it lives. Copying is deleted because two owners would each
// remove the same tree.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("velloquin-image-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload keeps remove_all from throwing for a filesystem error, which inside
    // a destructor would terminate the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE needs a function returning void and leaves only this function, so the calling test
  // runs on after a failed write.
  ASSERT_TRUE(out.good()) << path;
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty result and no test failure here.
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- PNG through libspng directly (for layouts our encoder never writes) ----

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  std::uint8_t bit_depth = 8;
  std::vector<spng_plte_entry> palette{};
  bool with_trns = false;
  spng_trns trns{};
};

// `samples` in libspng's PNG format: packed rows for low bit depths, native-order 16-bit.
inline Bytes spng_encode(const PngSpec& params, std::span<const std::uint8_t> samples) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // libspng then grows a buffer of its own, which spng_get_png_buffer hands over once the image is
  // finalized.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{params.width, params.height, params.bit_depth, params.color_type, 0, 0, 0};
  EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
  if (!params.palette.empty()) {
    // The entries array in spng_plte is fixed at 256, so the palette must not be longer.
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(params.palette.size());
    for (std::size_t i = 0; i < params.palette.size(); ++i) plte.entries[i] = params.palette[i];
    EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
  }
  if (params.with_trns) {
    spng_trns trns = params.trns;
    EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
  }
  // SPNG_FMT_PNG takes the samples in the layout the IHDR states, and the length must match it
  // exactly. A 1-bit greyscale image 10 pixels wide needs 2 bytes a row. The finalize flag also
  // writes the closing IEND.
  EXPECT_EQ(spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int err = 0;
  // Ownership of the buffer passes to the caller here, so it outlives the context and has to be
  // freed separately below.
  void* buffer = spng_get_png_buffer(ctx, &size, &err);
  spng_ctx_free(ctx);
  Bytes out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  std::free(buffer);
  return out;
}

// Needs params.bit_depth to be 16. The span counts bytes, so one RGBA pixel of 4 samples is passed
// as 8 bytes.
inline Bytes spng_encode16(const PngSpec& params, const std::vector<std::uint16_t>& samples) {
  return spng_encode(params,
                     std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2));
}

// A PNG as libspng alone reads it, for holding our own encoder to a decoder that is not ours.
struct SpngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  // The samples as 8-bit RGBA, row after row.
  Bytes rgba;
};

// Decodes a whole file with libspng, every chunk's CRC and the stream's Adler-32 checked and every chunk up
// to IEND read; a test failure and an empty image when libspng refuses it.
inline SpngImage spng_decode(std::span<const std::uint8_t> png) {
  SpngImage image;
  spng_ctx* ctx = spng_ctx_new(0);
  // Each failing step returns through this lambda, so the context is freed once and the caller
  // gets a zero-sized image.
  const auto refused = [&](const char* step, int err) {
    ADD_FAILURE() << "libspng " << step << ": " << spng_strerror(err);
    spng_ctx_free(ctx);
    return SpngImage{};
  };
  // By default libspng discards an ancillary chunk with a bad CRC and carries on. Making both
  // kinds an error has to happen before any chunk is read.
  if (int err = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR); err != 0) return refused("crc", err);
  if (int err = spng_set_png_buffer(ctx, png.data(), png.size()); err != 0) return refused("buffer", err);
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx, &ihdr); err != 0) return refused("IHDR", err);
  // RGBA8 takes four bytes a pixel whatever the file's own format is, so a 3 x 2 image gives 24.
  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size); err != 0) return refused("size", err);
  Bytes rgba(size);
  if (int err = spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0); err != 0) {
    return refused("image", err);
  }
  if (int err = spng_decode_chunks(ctx); err != 0) return refused("chunks after the image", err);
  spng_ctx_free(ctx);
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.bit_depth = ihdr.bit_depth;
  image.color_type = ihdr.color_type;
  image.rgba = std::move(rgba);
  return image;
}

inline SpngImage spng_decode_file(const std::filesystem::path& path) {
  // An unreadable file arrives as empty bytes, which spng_decode reports as a failure.
  return spng_decode(read_bytes(path));
}

// The CRC-32 that PNG uses, worked out bit by bit with the reflected polynomial. Starting from all
// ones and inverting at the end gives 0 for empty input.
inline std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores integers with the high byte first: 258 is appended as 00 00 01 02.
inline void put_be32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length field counts the data alone, while the CRC covers the type and the data. With empty
// data the length is 0 and the CRC runs over the four type bytes. Type must hold at least four
// characters.
inline void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32(body));
}

// A PNG that states a size in a valid IHDR but carries no pixel data.
inline Bytes png_header_only(std::uint32_t width, std::uint32_t height, std::uint8_t color_type = 6,
                             std::uint8_t bit_depth = 8) {
  // The result is 45 bytes for any stated size: 8 of signature, 25 for the IHDR chunk (4 + 4 + 13
  // + 4) and 12 for the empty IEND.
  Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // The three zeros are the compression, filter and interlace methods.
  ihdr.insert(ihdr.end(), {bit_depth, color_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IEND", {});
  return out;
}

// ---- JPEG through libjpeg's compressor ----

struct JpegSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int components = 3;
  J_COLOR_SPACE in_space = JCS_RGB;
  int quality = 95;
  bool progressive = false;
  bool adobe_marker = true;  // for CMYK: Adobe's inverted convention
};

inline Bytes jpeg_encode(const JpegSpec& params, std::span<const std::uint8_t> samples) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // A null pointer and zero size make jpeg_mem_dest allocate the buffer itself.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = params.width;
  cinfo.image_height = params.height;
  cinfo.input_components = params.components;
  cinfo.in_color_space = params.in_space;
  // Reads in_color_space to pick the file's colour space, so it follows the input fields and
  // precedes every setting it would otherwise reset.
  jpeg_set_defaults(&cinfo);
  if (params.in_space == JCS_CMYK) {
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    // jpeg_set_colorspace turns the Adobe marker on for CMYK, so this choice must come after it.
    cinfo.write_Adobe_marker = params.adobe_marker ? TRUE : FALSE;
  }
  jpeg_set_quality(&cinfo, params.quality, TRUE);
  // No chroma subsampling, so flat colours come back close to exact.
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  // The scan script is built from the component count and colour space, so both must be settled by
  // now.
  if (params.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Rows are packed without padding: for RGB 3 pixels wide the stride is 9 and row 2 starts at
  // byte 18.
  const std::size_t stride = std::size_t{params.width} * params.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, though the compressor only reads the row.
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. Destroying the compressor does not
  // release the buffer, so it is freed by hand.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// ---- WebP through libwebp's encoder ----

inline Bytes webp_encode(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                         bool alpha, bool lossless, float quality = 90) {
  std::uint8_t* output = nullptr;
  std::size_t size = 0;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int stride = w * (alpha ? 4 : 3);
  if (lossless) {
    // Quality plays no part here. This simple interface may still change the colour values under
    // fully transparent pixels, so only visible pixels come back exactly.
    size = alpha ? WebPEncodeLosslessRGBA(samples.data(), w, h, stride, &output)
                 : WebPEncodeLosslessRGB(samples.data(), w, h, stride, &output);
  } else {
    size = alpha ? WebPEncodeRGBA(samples.data(), w, h, stride, quality, &output)
                 : WebPEncodeRGB(samples.data(), w, h, stride, quality, &output);
  }
  // libwebp returns 0 on failure. The test is then marked failed and the function goes on to
  // return an empty result.
  EXPECT_GT(size, 0u);
  Bytes out(output, output + size);
  WebPFree(output);
  return out;
}

// A width x height image of `channels` channels filled with one value per channel.
inline Bytes flat(std::uint32_t width, std::uint32_t height, std::initializer_list<std::uint8_t> pixel) {
  Bytes out;
  // Widening before the multiplication keeps large sizes from wrapping in 32 bits. A 2 x 3 image
  // with three channels reserves 18 bytes.
  out.reserve(std::size_t{width} * height * pixel.size());
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) out.insert(out.end(), pixel);
  return out;
}

}  // namespace velloquin::test_images
