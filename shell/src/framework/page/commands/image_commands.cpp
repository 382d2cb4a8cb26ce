// Commands of the images module: images made from RGBA pixels, read back by the page. The
// program carries no decoder of image formats, so the commands that decode fail.
#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/page_image.h"

namespace orvane::framework {
namespace {

// The resource id may be anything from 0 to UINT32_MAX. The page's resource table is asked for a
// PageImage under that id, with "image" as the kind name passed to it.
Result<std::shared_ptr<PageImage>> image(PageCall& call, const Json& args) {
  auto rid = integer_argument(args, "rid", 0, UINT32_MAX);
  if (!rid) return std::unexpected(rid.error());
  return call.page.resources().get<PageImage>(*rid, "image");
}

// image_from_arguments checks the pixels and size. The result is moved into a shared PageImage
// owned by the page's resource table, and the new resource id is the answer.
Result<Json> create(PageCall& call, const Json& args) {
  auto made = image_from_arguments(args);
  if (!made) return std::unexpected(made.error());
  return call.page.resources().add(std::make_shared<PageImage>(std::move(*made)));
}

// Both decoding commands are granted, so the page reaches them, but they always answer with an
// error.
Result<Json> from_bytes(PageCall&, const Json&) {
  return std::unexpected(Error{"decoding image bytes needs ICO or PNG support, which is not built in"});
}

Result<Json> from_path(PageCall&, const Json&) {
  return std::unexpected(Error{"decoding an image file needs ICO or PNG support, which is not built in"});
}

Result<Json> rgba(PageCall& call, const Json& args) {
  auto found = image(call, args);
  if (!found) return std::unexpected(found.error());
  // The pixel bytes are returned as a JSON array, one number per channel value.
  return Json((*found)->image.rgba);
}

Result<Json> size(PageCall& call, const Json& args) {
  auto found = image(call, args);
  if (!found) return std::unexpected(found.error());
  // The answer is an object with "width" and "height" keys, taken from the stored image.
  return Json{{"width", (*found)->image.width}, {"height", (*found)->image.height}};
}

constexpr CommandEntry COMMANDS[] = {
    {"new", GRANTED, create},
    {"from_bytes", GRANTED, from_bytes},
    {"from_path", GRANTED, from_path},
    {"rgba", GRANTED, rgba},
    {"size", GRANTED, size},
};

}  // namespace

std::span<const CommandEntry> image_commands() { return COMMANDS; }

}  // namespace orvane::framework
