#include "image_decode/decoded_image.hpp"

#include <cstring>
#include <utility>

#include "limits/frame_size.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::uint8_t narrow(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} + 128) / 257);
}
constexpr std::uint8_t narrow(std::uint8_t v) {
  return v;
}

template <class Sample>
void convert_pixels(const Sample* in, std::size_t count, ColorType color, std::uint8_t* out) {
  switch (channel_count(color)) {
    case 1:
      for (std::size_t i = 0; i < count; ++i, in += 1, out += 4) {
        const std::uint8_t l = narrow(in[0]);
        out[0] = l, out[1] = l, out[2] = l, out[3] = 255;
      }
      break;
    case 2:
      for (std::size_t i = 0; i < count; ++i, in += 2, out += 4) {
        const std::uint8_t l = narrow(in[0]);
        out[0] = l, out[1] = l, out[2] = l, out[3] = narrow(in[1]);
      }
      break;
    case 3:
      for (std::size_t i = 0; i < count; ++i, in += 3, out += 4) {
        out[0] = narrow(in[0]), out[1] = narrow(in[1]), out[2] = narrow(in[2]), out[3] = 255;
      }
      break;
    default:
      for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
        out[0] = narrow(in[0]), out[1] = narrow(in[1]), out[2] = narrow(in[2]), out[3] = narrow(in[3]);
      }
      break;
  }
}

// 8-bit RGB, the layout of most frames: every pixel but the last is read as four bytes at once (its three
// and the next pixel's first) and gets its alpha by a mask, which compiles to a load, an or and a store.
void convert_rgb8(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  if (count == 0) return;
  for (std::size_t i = 0; i + 1 < count; ++i, in += 3, out += 4) {
    std::uint8_t pixel[4];
    std::memcpy(pixel, in, 4);
    pixel[3] = 255;
    std::memcpy(out, pixel, 4);
  }
  out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
}

void convert_into(const DecodedImage& image, std::uint8_t* out, std::size_t first_pixel, std::size_t count) {
  const std::size_t offset = first_pixel * channel_count(image.color);
  if (image.color == ColorType::rgb8) {
    convert_rgb8(image.samples8.data() + offset, count, out);
  } else if (is_16_bit(image.color)) {
    convert_pixels(image.samples16.data() + offset, count, image.color, out);
  } else {
    convert_pixels(image.samples8.data() + offset, count, image.color, out);
  }
}

// RGB widened within its own buffer, from the last pixel to the first: pixel i's four bytes at 4i lie
// above the three of every pixel before it, and the four bytes read at 3i (its own and one more) are not
// yet overwritten. The fourth byte read for the last pixel is in the widened buffer; alpha replaces it.
void widen_rgb8_in_place(pixel_memory::PixelBytes& samples, std::size_t count) {
  samples.resize(count * 4);
  std::uint8_t* p = samples.data();
  for (std::size_t i = count; i-- > 0;) {
    std::uint8_t pixel[4];
    std::memcpy(pixel, p + i * 3, 4);
    pixel[3] = 255;
    std::memcpy(p + i * 4, pixel, 4);
  }
}

}  // namespace

unsigned channel_count(ColorType type) {
  switch (type) {
    case ColorType::grey8:
    case ColorType::grey16:
      return 1;
    case ColorType::grey_alpha8:
    case ColorType::grey_alpha16:
      return 2;
    case ColorType::rgb8:
    case ColorType::rgb16:
      return 3;
    case ColorType::rgba8:
    case ColorType::rgba16:
      return 4;
  }
  return 4;
}

bool is_16_bit(ColorType type) {
  return type == ColorType::grey16 || type == ColorType::grey_alpha16 || type == ColorType::rgb16 ||
         type == ColorType::rgba16;
}

DecodedImage make_decoded_image(std::uint32_t width, std::uint32_t height, ColorType color) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.color = color;
  if (is_16_bit(color)) {
    image.samples16.assign(image.sample_count(), 0);
  } else {
    image.samples8.assign(image.sample_count(), 0);
  }
  return image;
}

DecodedImage make_decoded_image_for_overwrite(std::uint32_t width, std::uint32_t height, ColorType color) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.color = color;
  if (is_16_bit(color)) {
    image.samples16.resize(image.sample_count());
  } else {
    image.samples8.resize(image.sample_count());
  }
  return image;
}

Rgba8 pixel_rgba8(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
  std::uint8_t out[4];
  convert_into(image, out, std::size_t{y} * image.width + x, 1);
  return Rgba8{out[0], out[1], out[2], out[3]};
}

RgbaImage to_rgba8(const DecodedImage& image) {
  RgbaImage out = RgbaImage::for_overwrite(image.width, image.height);
  convert_into(image, out.pixels.data(), 0, std::size_t{image.width} * image.height);
  return out;
}

RgbaImage to_rgba8(DecodedImage&& image) {
  const std::size_t count = std::size_t{image.width} * image.height;
  if (image.color == ColorType::rgb8 && image.samples8.size() == count * 3 && count != 0) {
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    widen_rgb8_in_place(image.samples8, count);
    out.pixels = std::move(image.samples8);
    out.admission = std::move(image.admission);
    image = DecodedImage{};
    return out;
  }
  if (image.color != ColorType::rgba8) {
    RgbaImage out = to_rgba8(static_cast<const DecodedImage&>(image));
    out.admission = std::move(image.admission);
    image = DecodedImage{};
    return out;
  }
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels = std::move(image.samples8);
  out.admission = std::move(image.admission);
  image = DecodedImage{};
  return out;
}

DecodedImage from_rgba8(RgbaImage&& image) {
  DecodedImage out;
  out.width = image.width;
  out.height = image.height;
  out.color = ColorType::rgba8;
  out.samples8 = std::move(image.pixels);
  out.admission = std::move(image.admission);
  image = RgbaImage{};
  return out;
}

}  // namespace velloquin::image_decode
