/*
 * Lets the page create image resources from raw pixels, encoded bytes or a file, and read their
 * size and pixels back. The creating commands all end in add, which stores the image and answers
 * its resource id; the reading commands start from that id through find_image. Commands that
 * decode, or write out pixels, are wrapped by on_blocking_pool, while "new" and "size" run
 * directly on the calling thread. The decoder and size rule come in through ImageDecoding and may
 * be empty, which is checked before use.
 */
#include <limits>
#include <string>
#include <variant>

#include "framework/core/app_handle.hpp"
#include "framework/core/executor.hpp"
#include "framework/web/core_plugins.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

constexpr const char* kNoDecoder = "Images cannot be decoded here.";

// One bad element refuses the whole array, so callers never see a partial result.
std::expected<std::vector<std::uint8_t>, std::string> byte_array(const PluginArgs& args, std::string_view key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return std::unexpected(args.fault(key, "expected an array of bytes"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve((*value)->as_array().size());
  for (const json::Value& item : (*value)->as_array()) {
    // The class is tested before `u` is read, and the value before it is narrowed: 256 is refused
    // instead of wrapping to 0, and -1 or 1.5 fail the class test.
    if (!item.is_number() || item.as_number().cls != json::NumberClass::unsigned_integer || item.as_number().u > 255)
      return std::unexpected(args.fault(key, "expected an array of bytes"));
    bytes.push_back(static_cast<std::uint8_t>(item.as_number().u));
  }
  return bytes;
}

// Shared ending of the creating commands. It answers the call in both outcomes, so a caller must
// not answer again.
void add(const InvokeCall& call, std::expected<ImageResource, std::string> image) {
  if (!image) return answer(call, std::unexpected(image.error()));
  answer(call, std::to_string(call.app.resources().add_image(std::move(*image))));
}

void new_image(const ImageDecoding& rules, InvokeCall call) {
  const PluginArgs args(call);
  // Both sides fit in 32 bits, which makes the narrowing casts at the end lossless.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  auto width = args.unsigned_number("width", kLargest);
  if (!width) return answer(call, std::unexpected(width.error()));
  auto height = args.unsigned_number("height", kLargest);
  if (!height) return answer(call, std::unexpected(height.error()));
  // Checked before the pixels are read, so a refused size costs no copy of the array. Without a
  // size rule no size is allowed.
  if (!rules.size_allowed || !rules.size_allowed(*width, *height))
    return answer(call, std::unexpected("The image size is outside 1 to 65,535 pixels a side and 100,000,000 pixels."));
  auto rgba = byte_array(args, "rgba");
  if (!rgba) return answer(call, std::unexpected(rgba.error()));
  // For 2 by 3 pixels the array must hold 24 bytes. Within the limits named in the message above,
  // the product is at most 400,000,000 and cannot overflow 64 bits.
  if (rgba->size() != *width * *height * 4)
    return answer(call, std::unexpected(args.fault("rgba", "expected four bytes for every pixel")));
  add(call, ImageResource{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height), std::move(*rgba)});
}

// On null the call has already been answered with the reason, so callers just return. The shared
// pointer keeps the pixels alive while they are read, even if the page closes the resource
// meanwhile.
std::shared_ptr<const ImageResource> find_image(const InvokeCall& call, const PluginArgs& args) {
  auto rid = args.unsigned_number("rid", std::numeric_limits<std::uint32_t>::max());
  if (!rid) {
    answer(call, std::unexpected(rid.error()));
    return nullptr;
  }
  auto image = call.app.resources().image(static_cast<std::uint32_t>(*rid));
  if (!image) answer(call, std::unexpected("There is no image resource " + std::to_string(*rid) + "."));
  return image;
}

void rgba(InvokeCall call) {
  const PluginArgs args(call);
  const auto image = find_image(call, args);
  if (!image) return;
  // Writes the bytes as a JSON array of numbers, so one opaque red pixel becomes [255,0,0,255]; an
  // image without bytes gives [].
  std::string out = "[";
  for (std::size_t i = 0; i < image->rgba.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(image->rgba[i]);
  }
  out += ']';
  call.reply.resolve(std::move(out));
}

void size(InvokeCall call) {
  const PluginArgs args(call);
  const auto image = find_image(call, args);
  if (!image) return;
  call.reply.resolve("{\"width\":" + std::to_string(image->width) + ",\"height\":" + std::to_string(image->height) +
                     "}");
}

// Decoding and writing out pixels can take long: never on the thread that delivered the
// call, which is the window's main thread.
PluginCommand on_blocking_pool(PluginCommand command) {
  // The command is copied into each task because the wrapper can be called many times, while the
  // call is moved because it belongs to one task. The inner lambda is mutable so that it can move
  // the call on to the command.
  return [command = std::move(command)](InvokeCall call) {
    Executor& runtime = call.app.runtime();
    // Refused only after shutdown; the call's channel then answers that it was dropped.
    runtime.spawn_blocking([command, call = std::move(call)]() mutable { command(std::move(call)); },
                           [](BlockingOutcome<void>) {});
  };
}

}  // namespace

PluginCommandTable image_plugin_commands(ImageDecoding decoding) {
  PluginCommandTable table;
  // The handlers keep their own copies of the decoder functions, since the table outlives the
  // `decoding` argument.
  table.emplace(command_key("image", "new"),
                [rules = decoding](InvokeCall call) { new_image(rules, std::move(call)); });
  table.emplace(command_key("image", "rgba"), on_blocking_pool(rgba));
  table.emplace(command_key("image", "size"), size);
  table.emplace(command_key("image", "from_bytes"), on_blocking_pool([decode = decoding.from_bytes](InvokeCall call) {
    if (!decode) return answer(call, std::unexpected(kNoDecoder));
    // A raw payload goes to the decoder as it is; otherwise the bytes come from a JSON array under
    // "bytes".
    if (const auto* raw = std::get_if<RawPayload>(&call.payload)) return add(call, decode(*raw));
    const PluginArgs args(call);
    auto bytes = byte_array(args, "bytes");
    if (!bytes) return answer(call, std::unexpected(bytes.error()));
    add(call, decode(*bytes));
  }));
  table.emplace(command_key("image", "from_path"), on_blocking_pool([decode = decoding.from_path](InvokeCall call) {
    if (!decode) return answer(call, std::unexpected(kNoDecoder));
    const PluginArgs args(call);
    auto path = args.text("path");
    if (!path) return answer(call, std::unexpected(path.error()));
    add(call, decode(*path));
  }));
  return table;
}

}  // namespace velloquin::framework::web
