// Puts a notification-area icon with the shell's two menu items on the session bus and runs
// the main loop. Prints "ready" once the icon is built, then "event ID" for every menu event.
// A line "text ID TEXT" on standard input changes an item's text. With the argument "--more" a
// separator, a check item "mute" and a submenu "Mais" holding "about" (Ctrl+Q) follow the two
// items. The icon is a 32x32 pattern
// whose pixel (x, y) is RGBA (8x, 8y, 4(x+y), 255-4x), so a reader can check every byte.
// Exit code 1 with the error on standard error when the icon cannot be built.
#include <glib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/menu.h"
#include "framework/tray_icon.h"

namespace fw = orvane::framework;

namespace {

fw::Image pattern_icon() {
  fw::Image image{32, 32, {}};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      image.rgba.insert(image.rgba.end(), {static_cast<unsigned char>(8 * x), static_cast<unsigned char>(8 * y),
                                           static_cast<unsigned char>(4 * (x + y)),
                                           static_cast<unsigned char>(255 - 4 * x)});
    }
  }
  return image;
}

[[noreturn]] void fail(const fw::Error& error) {
  std::cerr << "tray_driver: " << error.text << std::endl;
  std::exit(1);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer menu) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  const std::string command = g_strchomp(line);
  g_free(line);
  if (command.starts_with("text ")) {
    const std::size_t space = command.find(' ', 5);
    auto changed = static_cast<fw::Menu*>(menu)->set_text(command.substr(5, space - 5), command.substr(space + 1));
    std::cout << (changed ? "changed" : "error " + changed.error().text) << std::endl;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

template <class T>
T checked(fw::Result<T> result) {
  if (!result) fail(result.error());
  return std::move(*result);
}

fw::Menu build_menu(bool more) {
  std::vector<fw::MenuEntry> entries = {checked(fw::make_menu_item("open", "Abrir interface", true, std::nullopt)),
                                        checked(fw::make_menu_item("quit", "Sair", true, std::nullopt))};
  if (more) {
    entries.emplace_back(fw::MenuSeparator{});
    entries.emplace_back(checked(fw::make_check_menu_item("mute", "Mudo", true, false, std::nullopt)));
    fw::Menu inner = checked(fw::make_menu(std::vector<fw::MenuItem>{
        checked(fw::make_menu_item("about", "Sobre", false, "Ctrl+Q"))}));
    entries.emplace_back(fw::Submenu{"Mais", true, inner});
  }
  return checked(fw::make_menu(std::move(entries)));
}

int main(int argc, char** argv) {
  fw::Menu menu = build_menu(argc > 1 && std::string(argv[1]) == "--more");

  fw::TrayIconOptions options;
  options.icon = pattern_icon();
  options.menu = menu;
  options.on_menu_event = [](std::string_view id) { std::cout << "event " << id << std::endl; };
  fw::TrayIcon icon = checked(fw::build_tray_icon(std::move(options)));
  std::cout << "ready" << std::endl;

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &menu);
  g_main_loop_run(g_main_loop_new(nullptr, false));
}
