// The resources module: a page releases an object it created by its resource id.
#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"

namespace orvane::framework {
namespace {

Result<Json> close(PageCall& call, const Json& args) {
  auto rid = integer_argument(args, "rid", 0, UINT32_MAX);
  if (!rid) return std::unexpected(rid.error());
  if (auto closed = call.page.resources().close(*rid); !closed) return std::unexpected(closed.error());
  return nullptr;
}

constexpr CommandEntry COMMANDS[] = {
    {"close", GRANTED, close},
};

}  // namespace

std::span<const CommandEntry> resource_commands() { return COMMANDS; }

}  // namespace orvane::framework
