"""The notification-area icon of the framework layer on a private session bus, with the test as
the notification host: tests/drivers/tray_driver builds an icon with the shell's two items."""
import subprocess
import unittest

from support.display import Display
from support.lines import Lines
from support.notification_host import (Watcher, argb_network_order, call, click, item_properties, menu_items,
                                       menu_layout)
from support.orvane import driver_path

DRIVER = driver_path("tray_driver")


def pattern_rgba():
    """The driver's icon: pixel (x, y) is RGBA (8x, 8y, 4(x+y), 255-4x)."""
    return bytes(value for y in range(32) for x in range(32)
                 for value in (8 * x, 8 * y, 4 * (x + y), 255 - 4 * x))


class TrayIconTest(unittest.TestCase):
    def setUp(self):
        display = Display()
        self.addCleanup(display.stop)
        self.env = display.environment()

    def start_driver(self, *arguments):
        driver = subprocess.Popen([DRIVER, *arguments], env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)

        def stop():
            driver.kill()
            driver.wait()
            lines.join()
            driver.stdin.close()
            driver.stdout.close()
        lines = Lines(driver.stdout)
        self.addCleanup(stop)
        self.assertEqual(lines.next(), "ready")
        return driver, lines

    def start_watcher(self, replace=False):
        watcher = Watcher(self.env, replace)
        self.addCleanup(watcher.stop)
        return watcher

    def test_item_shows_its_properties_and_the_icon_in_network_byte_order(self):
        watcher = self.start_watcher()
        self.start_driver()
        sender, path = watcher.registered()
        properties = item_properties(self.env, sender, path)
        self.assertEqual(properties["Category"], "ApplicationStatus")
        self.assertEqual(properties["Status"], "Active")
        self.assertIs(properties["ItemIsMenu"], False)
        self.assertEqual(properties["Title"], "")
        self.assertEqual(properties["ToolTip"], ("", [], "", ""))
        self.assertTrue(properties["Id"])
        self.assertTrue(properties["Menu"].startswith("/"))
        [(width, height, pixels)] = properties["IconPixmap"]
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(bytes(pixels), argb_network_order(pattern_rgba()))

    def test_menu_lists_both_items_in_order_and_reports_clicks(self):
        watcher = self.start_watcher()
        driver, lines = self.start_driver()
        sender, path = watcher.registered()
        menu_path = item_properties(self.env, sender, path)["Menu"]
        items = menu_items(self.env, sender, menu_path)
        self.assertEqual([properties["label"] for _, properties in items], ["Abrir interface", "Sair"])
        self.assertTrue(all(properties.get("enabled", True) for _, properties in items))
        (open_number, _), (quit_number, _) = items
        click(self.env, sender, menu_path, quit_number)
        self.assertEqual(lines.next(), "event quit")
        click(self.env, sender, menu_path, open_number)
        self.assertEqual(lines.next(), "event open")

        driver.stdin.write("text open Mostrar janela\n")
        driver.stdin.flush()
        self.assertEqual(lines.next(), "changed")
        self.assertEqual([properties["label"] for _, properties in menu_items(self.env, sender, menu_path)],
                         ["Mostrar janela", "Sair"])

    def test_check_items_separators_submenus_and_accelerators_reach_the_host(self):
        watcher = self.start_watcher()
        _, lines = self.start_driver("--more")
        sender, path = watcher.registered()
        menu_path = item_properties(self.env, sender, path)["Menu"]
        _, _, children = menu_layout(self.env, sender, menu_path)
        _, _, separator, (mute_number, mute, _), (_, more, [(_, about, _)]) = children
        self.assertEqual(separator[1]["type"], "separator")
        self.assertEqual((mute["label"], mute["toggle-type"], mute["toggle-state"]), ("Mudo", "checkmark", 0))
        self.assertEqual((more["label"], more["children-display"]), ("Mais", "submenu"))
        self.assertEqual((about["label"], about["enabled"], about["shortcut"]), ("Sobre", False, [["Control", "q"]]))

        click(self.env, sender, menu_path, mute_number)
        self.assertEqual(lines.next(), "event mute")
        [(_, toggled)] = [(number, properties) for number, properties in menu_items(self.env, sender, menu_path)
                          if number == mute_number]
        self.assertEqual(toggled["toggle-state"], 1)

    def test_clicks_on_the_icon_itself_answer_and_do_nothing(self):
        watcher = self.start_watcher()
        _, lines = self.start_driver()
        sender, path = watcher.registered()
        for method, arguments in [("Activate", ["10", "20"]), ("SecondaryActivate", ["10", "20"]),
                                  ("ContextMenu", ["10", "20"]), ("Scroll", ["1", "vertical"])]:
            reply = call(self.env, sender, path, f"org.kde.StatusNotifierItem.{method}", *arguments)
            self.assertEqual(reply, (), method)
        # Had any of them made a menu event, it would come before this one.
        menu_path = item_properties(self.env, sender, path)["Menu"]
        (open_number, _), _ = menu_items(self.env, sender, menu_path)
        click(self.env, sender, menu_path, open_number)
        self.assertEqual(lines.next(), "event open")

    def test_item_registers_with_a_watcher_that_comes_late_and_with_its_replacement(self):
        self.start_driver()
        first = self.start_watcher()
        sender, path = first.registered()
        second = self.start_watcher(replace=True)
        self.assertEqual(first.lines.next(), "lost")
        self.assertEqual(second.registered(), (sender, path))
        self.assertEqual(item_properties(self.env, sender, path)["Category"], "ApplicationStatus")

    def test_without_a_session_bus_the_icon_is_an_error(self):
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        done = subprocess.run([DRIVER], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn("no session bus", done.stderr)


if __name__ == "__main__":
    unittest.main()
