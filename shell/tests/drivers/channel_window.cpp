// A window "main" with a web view that carries the page command channel, showing the address
// given as the only argument; it runs until the window is closed or the process is killed.
#include <gtk/gtk.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "framework/command_channel.h"
#include "permissions.h"

namespace {

std::string random_key() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) return "";
  std::string key;
  for (unsigned char byte : bytes) {
    static const char* digits = "0123456789abcdef";
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: channel_window URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  auto acl = orvane::resolve_page_permissions();
  auto origin = orvane::framework::parse_origin("http://127.0.0.1:3847/app");
  if (!acl || !origin) return 1;
  orvane::framework::ChannelHub hub({random_key(), *acl, *origin, {"Orvane", "0.4.1", "app.orvane.desktop"}});

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Orvane");
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 920);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  if (auto installed = hub.install("main", GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), manager); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().text.c_str());
    return 1;
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
