#pragma once

#include <memory>

#include "framework/core/context.hpp"
#include "framework/core/resource_table.hpp"

typedef struct _GdkPixbuf GdkPixbuf;

namespace velloquin::framework::gtk {

// The toolkit's picture of an RGBA image. It shares the pixels (the program's read-only data,
// or the image resource, which it keeps alive) instead of copying them. The caller owns the
// reference; null for an image without pixels.
GdkPixbuf* pixbuf_of(const StaticImage& image);
GdkPixbuf* pixbuf_of(std::shared_ptr<const ImageResource> image);

// The same, scaled to fit a square of the side (never enlarged).
GdkPixbuf* pixbuf_fitting(std::shared_ptr<const ImageResource> image, int side);

}  // namespace velloquin::framework::gtk
