/*
 * Turns MenuNode trees into GTK widgets, building fresh widgets from the tree on every draw rather
 * than patching old ones. fill and render_item recurse through submenus, and each leaf item
 * carries a heap-allocated Activation that records its owning page and node. On activation a leaf
 * copies the check state into its node, runs a web-view editing command or delivers a menu event
 * to its owner. Menu bars sit in a vertical box that is wrapped around the window's child on first
 * use, and refresh_menu_bars empties and refills each bar from its stored menu.
 */
#include "framework/page/commands/menu_render.h"

#include "framework/page/commands/event_listeners.h"
#include "framework/toolkit/accelerator.h"
#include "framework/toolkit/pixbuf.h"

namespace orvane::framework {
namespace {

// The shared_ptr keeps the node alive for as long as its widget's handler exists, even after the
// page has removed it from its menu.
struct Activation {
  PageChannel* owner;
  std::shared_ptr<MenuNode> node;
};

const char* editing_command(EditAction action) {
  switch (action) {
    case EditAction::Cut: return WEBKIT_EDITING_COMMAND_CUT;
    case EditAction::Copy: return WEBKIT_EDITING_COMMAND_COPY;
    case EditAction::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case EditAction::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  }
  // This line is reached only for a value outside the four enumerators.
  return WEBKIT_EDITING_COMMAND_COPY;
}

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  const MenuNode& node = *activation->node;
  if (node.kind == MenuKind::Check) {
    // The widget's new state is written back into the node, so is_checked and later redraws show
    // what the user chose.
    activation->node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  }
  if (node.kind == MenuKind::Predefined) {
    // Predefined items run the editing command on the owner's web view and send no event.
    webkit_web_view_execute_editing_command(activation->owner->view(), editing_command(node.action));
    return;
  }
  // Every other leaf sends MENU_EVENT to the owner page's listeners, carrying only the node's id.
  deliver_event(*activation->owner, MENU_EVENT, {{"id", node.id}});
}

// GTK calls this when the handler is disconnected, which includes the widget being destroyed, so
// each Activation is deleted exactly once.
void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

void show_accelerator(GtkAccelLabel* label, const std::string& text) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return;
  std::string gtk;
  // The text is rebuilt in GTK's notation. For example, modifiers {"Control","Shift"} with key "S"
  // give "<Control><Shift>S". Text that does not parse leaves the label without a shortcut.
  for (const std::string& modifier : accelerator->modifiers) gtk += "<" + modifier + ">";
  gtk += accelerator->key;
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(gtk.c_str(), &key, &modifiers);
  // The shortcut is only shown on the label; no accelerator group is bound here.
  gtk_accel_label_set_accel(label, key, modifiers);
}

GtkWidget* item_label(const MenuNode& node) {
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (node.accelerator) show_accelerator(GTK_ACCEL_LABEL(label), *node.accelerator);
  if (!node.icon) return label;
  GdkPixbuf* pixbuf = make_pixbuf(node.icon->image);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  // The image widget holds its own reference to the pixbuf, so this one can be dropped.
  g_object_unref(pixbuf);
  return box;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, PageChannel& owner);

GtkWidget* render_item(const std::shared_ptr<MenuNode>& node, PageChannel& owner) {
  // Nodes that can hold children get a submenu built by recursion and no activate handler. Leaves
  // get the handler and their Activation.
  GtkWidget* item = node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  gtk_container_add(GTK_CONTAINER(item), item_label(*node));
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->kind == MenuKind::Check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  if (node->has_children()) {
    GtkWidget* submenu = gtk_menu_new();
    fill(GTK_MENU_SHELL(submenu), *node, owner);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Activation{&owner, node}, free_activation,
                          GConnectFlags{});
  }
  return item;
}

void fill(GtkMenuShell* shell, const MenuNode& menu, PageChannel& owner) {
  for (const auto& child : menu.children) gtk_menu_shell_append(shell, render_item(child, owner));
  // show_all makes the newly appended items visible, submenus included.
  gtk_widget_show_all(GTK_WIDGET(shell));
}

// The box that holds a window's menu bar above its content, made on first use.
GtkBox* content_box(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  // The data key marks a box made here, so later calls return that same box instead of nesting a
  // new one.
  if (child && g_object_get_data(G_OBJECT(child), "orvane-content-box")) return GTK_BOX(child);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_set_data(G_OBJECT(box), "orvane-content-box", box);
  if (child) {
    // The extra reference keeps the child alive while it is removed from the window and packed
    // into the box below the bar.
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(window), child);
    gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
    g_object_unref(child);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show(box);
  return GTK_BOX(box);
}

}  // namespace

// The owner receives the item events, and the on page supplies the web view the pop-up attaches
// to.
void popup_menu(const MenuNode& menu, PageChannel& owner, PageChannel& on) {
  GtkWidget* popup = gtk_menu_new();
  fill(GTK_MENU_SHELL(popup), menu, owner);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(on.view()), nullptr);
  // Destruction is deferred to an idle callback, so the menu is not destroyed while its deactivate
  // signal is still being emitted.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add_once([](gpointer menu) { gtk_widget_destroy(GTK_WIDGET(menu)); }, shell);
                   }), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
}

Result<void> set_menu_bar(PageChannel& window, std::shared_ptr<MenuNode> menu, PageChannel& owner) {
  if (!window.window()) return std::unexpected(Error{"the web view is in no window"});
  // The bar widget is made once per window and packed at the top of the content box. Later calls
  // only replace the menu and owner it shows.
  if (!window.menu_bar()) {
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_box_pack_start(content_box(window.window()), bar, FALSE, FALSE, 0);
    window.set_menu_bar(bar);
  }
  window.set_bar_menu(std::move(menu), &owner);
  return {};
}

// Every existing bar is emptied and refilled. Destroying the old items also frees their
// Activations. Windows without a bar are skipped, and a bar without a menu is left empty.
void refresh_menu_bars(const std::vector<std::unique_ptr<PageChannel>>& pages) {
  for (const auto& page : pages) {
    if (!page->menu_bar()) continue;
    GtkContainer* bar = GTK_CONTAINER(page->menu_bar());
    GList* old = gtk_container_get_children(bar);
    for (GList* item = old; item; item = item->next) gtk_widget_destroy(GTK_WIDGET(item->data));
    g_list_free(old);
    if (page->bar_menu()) fill(GTK_MENU_SHELL(bar), *page->bar_menu(), *page->bar_owner());
  }
}

}  // namespace orvane::framework
