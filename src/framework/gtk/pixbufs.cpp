/*
 * Wraps RGBA pixels in GdkPixbufs without copying them, and makes a smaller copy when a picture
 * exceeds the wanted square. Both pixbuf_of forms check the dimensions first; they differ in who
 * keeps the pixels alive.
 */
#include "framework/gtk/pixbufs.hpp"

#include <algorithm>
#include <cmath>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velloquin::framework::gtk {
namespace {

// The byte count must match exactly: 2 x 3 pixels need 24. The widest row allowed, 0x1FFFFFFF
// pixels, takes 2147483644 bytes, just within an int.
bool has_pixels(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  // GdkPixbuf counts in int; a row must fit one.
  return width > 0 && height > 0 && width <= 0x1FFF'FFFF && height <= 0x7FFF'FFFF &&
         bytes == std::size_t{width} * height * 4;
}

}  // namespace

GdkPixbuf* pixbuf_of(const StaticImage& image) {
  if (!has_pixels(image.width, image.height, image.rgba.size())) return nullptr;
  // With no release function, the pixels must outlive the pixbuf.
  return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr,
                                  nullptr);
}

GdkPixbuf* pixbuf_of(std::shared_ptr<const ImageResource> image) {
  if (!image || !has_pixels(image->width, image->height, image->rgba.size())) return nullptr;
  // This heap copy of the pointer holds the image until the pixbuf releases its pixels and the
  // lambda deletes it.
  const auto* keep = new std::shared_ptr<const ImageResource>(image);
  return gdk_pixbuf_new_from_data(
      image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image->width),
      static_cast<int>(image->height), static_cast<int>(image->width * 4),
      [](guchar*, gpointer data) { delete static_cast<const std::shared_ptr<const ImageResource>*>(data); },
      const_cast<std::shared_ptr<const ImageResource>*>(keep));
}

GdkPixbuf* pixbuf_fitting(std::shared_ptr<const ImageResource> image, int side) {
  GdkPixbuf* full = pixbuf_of(std::move(image));
  if (full == nullptr) return nullptr;
  const int width = gdk_pixbuf_get_width(full);
  const int height = gdk_pixbuf_get_height(full);
  if (width <= side && height <= side) return full;
  // The longer side sets the scale: for side 16, 64 x 32 becomes 16 x 8. With 1000 x 10 the height
  // rounds to 0 and is raised to 1.
  const double scale = static_cast<double>(side) / std::max(width, height);
  GdkPixbuf* scaled =
      gdk_pixbuf_scale_simple(full, std::max(1, static_cast<int>(std::lround(width * scale))),
                              std::max(1, static_cast<int>(std::lround(height * scale))), GDK_INTERP_BILINEAR);
  // The scaled picture has its own pixels, so the full one can go.
  g_object_unref(full);
  return scaled;
}

}  // namespace velloquin::framework::gtk
