// The reference for the shell's reveal benchmark: the plainest program that does what the
// shell does before its window appears. A hidden GTK window "Reference" with a WebKitGTK web
// view that loads the app address at once, and a thread that asks that address every 250 ms
// (no User-Agent, as the shell's probe) until it answers 2xx or 3xx, then shows the window
// from the GTK main loop.
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr char REQUEST[] = "GET /app HTTP/1.1\r\nHost: 127.0.0.1:3847\r\nConnection: close\r\n\r\n";

// True when 127.0.0.1:3847 answers the request with a 2xx or 3xx status line.
bool ready() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(3847);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, REQUEST, sizeof REQUEST - 1, MSG_NOSIGNAL) == ssize_t(sizeof REQUEST - 1)) {
    char buffer[256];
    ssize_t got;
    while (reply.size() < 12 && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, size_t(got));
  }
  ::close(fd);
  return reply.size() >= 12 && reply.compare(0, 5, "HTTP/") == 0 && (reply[9] == '2' || reply[9] == '3');
}

gboolean show(gpointer window) {
  gtk_widget_show(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 920);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  gtk_widget_realize(window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "http://127.0.0.1:3847/app");
  std::thread([window] {
    while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    g_idle_add(show, window);
  }).detach();
  gtk_main();
}
