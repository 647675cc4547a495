#pragma once

#include "framework/core/opener.hpp"
#include "framework/web/core_plugins.hpp"

namespace velloquin::lib {

// The shell opener of this platform: xdg-open, started and left to run on its own.
framework::OpenerBackend system_opener_backend();

// The image commands' decoding: the application's own still-image decoder and its limits.
framework::web::ImageDecoding application_image_decoding();

}  // namespace velloquin::lib
