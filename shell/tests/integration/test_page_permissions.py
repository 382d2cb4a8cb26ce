"""The pages of the window "main" against the permission set: what a page of the application's
own origin may call, and that pages of any other origin (navigated to, or in a frame) get
nothing carried out. The program is the shell's application (its real context and window) in
tests/drivers/window_driver, which shows the window when told."""
import json
import os
import re
import shutil
import subprocess
import unittest

from support.display import Display
from support.notification_host import Watcher, click, item_properties, menu_items
from support.orvane import Home, Program, copy_dist, driver_path
from support.page_harness import page
from support.page_server import PageServer

REMOTE = "http://127.0.0.1:3848"


def refusal(command):
    return {"ok": False, "error": "Command " + command + " not allowed by ACL"}


LOCAL_PAGE = page("""<script>
(async () => {
  const r = {};
  r.inner_size = await call("windows.inner_size");
  r.set_title = await call("windows.set_title", {title: "Outro"});
  r.title = await call("windows.title");
  r.version = await call("application.version");
  r.name = await call("application.name");
  r.identifier = await call("application.identifier");
  r.installer = await call("application.installer_kind");
  r.default_icon = await call("application.default_window_icon");
  r.create_window = await call("windows.create", {label: "second"});
  r.create_webview = await call("webviews.create", {label: "second"});
  r.create_webview_window = await call("webviews.create_window", {label: "second"});
  r.windows = await call("windows.get_all");
  r.png = await call("images.from_bytes", {bytes: [137, 80, 78, 71, 13, 10, 26, 10]});
  r.image = await call("images.new", {rgba: [255, 0, 0, 255, 0, 0, 255, 128], width: 2, height: 1});
  r.image_size = await call("images.size", {rid: r.image.value});
  r.image_rgba = await call("images.rgba", {rid: r.image.value});
  r.short_rgba = await call("images.new", {rgba: [1, 2, 3], width: 1, height: 1});
  r.overflowing = await call("images.new", {rgba: [], width: 2147483647, height: 2147483647});
  r.closed = await call("resources.close", {rid: r.image.value});
  r.after_close = await call("images.size", {rid: r.image.value});
  r.foreign_rid = await call("resources.close", {rid: 4000});
  r.malformed = await call("images.new", "not an object");
  r.unknown = await call("nothing.at_all");
  r.no_module = await call("version");
  r.menu = await call("menus.new", {kind: "Menu"});
  r.join = await call("paths.join", {paths: ["a", "b/../c"]});
  const seen = [];
  await window.orvane.listen("ping", (e) => seen.push(e.payload));
  r.emit = await call("events.emit", {event: "ping", payload: {n: 1}});
  r.bypass = await window.webkit.messageHandlers.orvane
      .postMessage({key: "0", command: "events.emit", args: {event: "ping", payload: {n: 2}}})
      .then(() => ({ok: true}), (e) => ({ok: false, error: e.message}));
  await pause(500);
  r.events = seen;
  const names = Object.getOwnPropertyNames(window);
  r.globals = names.filter((name) => /orvane/i.test(name));
  const keyLike = (text) => /[0-9a-f]{32}/.test(text);
  r.key_in_sources = [window.orvane.invoke, window.orvane.listen, window.orvane.unlisten, window.__orvane_wake]
      .some((f) => keyLike(String(f)));
  r.key_in_globals = names.some((name) => {
    try { return typeof window[name] === "string" && keyLike(window[name]); } catch (e) { return false; }
  });
  await report(r);
})();
</script>""")

MENU_PAGE = page("""<script>
(async () => {
  const r = {};
  const value = async (command, args) => (await call(command, args)).value;
  const quit = await value("menus.new", {kind: "MenuItem", id: "quit", text: "Sair", accelerator: "Ctrl+Q"});
  const check = await value("menus.new", {kind: "Check", id: "mute", text: "Mudo", checked: true});
  const file = await value("menus.new", {kind: "Submenu", text: "Arquivo", items: [quit, check]});
  const bar = await value("menus.new", {kind: "Menu", items: [file]});
  while (!(await call("windows.is_visible")).value) await pause(50);
  await pause(300);
  r.before = await call("webviews.position");
  r.set = await call("menus.set_as_window_menu", {rid: bar});
  await pause(300);
  r.after = await call("webviews.position");
  r.found = await call("menus.get", {rid: bar, id: "mute"});
  r.is_checked = await call("menus.is_checked", {rid: check});
  r.uncheck = await call("menus.set_checked", {rid: check, checked: false});
  r.is_checked_after = await call("menus.is_checked", {rid: check});
  r.check_plain = await call("menus.set_checked", {rid: quit, checked: true});
  r.rename = await call("menus.set_text", {rid: quit, text: "Fechar"});
  r.text = await call("menus.text", {rid: quit});
  r.cycle = await call("menus.append", {rid: file, items: [file]});
  r.bad_accelerator = await call("menus.new", {kind: "MenuItem", text: "x", accelerator: "Hyper+Nothing+"});
  r.accelerators = [await call("menus.set_accelerator", {rid: quit, accelerator: "Ctrl+Shift+S"}),
                    await call("menus.set_accelerator", {rid: quit, accelerator: null}),
                    await call("menus.set_accelerator", {rid: quit, accelerator: "Ctrl+"})];
  r.removed = await call("menus.remove_at", {rid: file, position: 0});
  r.items = await call("menus.items", {rid: file});
  r.help_menu = await call("menus.set_as_app_help_menu", {rid: bar});
  r.default_menu = await call("menus.create_default");
  await report(r);
})();
</script>""")

PATHS_AND_EVENTS_PAGE = page("""<script>
(async () => {
  const r = {};
  r.identifier = await call("application.identifier");
  r.app_data = await call("paths.resolve_directory", {directory: "app_data"});
  r.unknown_folder = await call("paths.resolve_directory", {directory: "nowhere"});
  r.normalize = await call("paths.normalize", {path: "/a/./b/../c/"});
  r.dirname = await call("paths.dirname", {path: "/a/b/c.txt"});
  r.extname = await call("paths.extname", {path: "c.tar.gz"});
  r.basename = await call("paths.basename", {path: "/a/b/c.txt", ext: ".txt"});
  r.absolute = [await call("paths.is_absolute", {path: "/x"}), await call("paths.is_absolute", {path: "x"})];
  r.resolve = await call("paths.resolve", {paths: ["x", "..", "y"]});
  r.join_malformed = await call("paths.join", {paths: "a/b"});
  r.framework_version = await call("application.framework_version");
  r.multiple_windows = await call("application.supports_multiple_windows");
  const seen = [];
  const id = await window.orvane.listen("tick", (e) => seen.push(e.payload));
  await window.orvane.listenApplication("tick", (e) => seen.push("application " + e.payload));
  await call("events.emit_to", {target: "main", event: "tick", payload: "to main"});
  await call("events.emit_to", {target: "elsewhere", event: "tick", payload: "to elsewhere"});
  await pause(300);
  await window.orvane.unlisten(id);
  await call("events.emit", {event: "tick", payload: "after unlisten"});
  r.bad_event = await call("events.emit", {event: "application:tick", payload: "forged"});
  await pause(300);
  r.seen = seen;
  await report(r);
})();
</script>""")

DEVTOOLS_PAGE = page("""<script>
(async () => {
  while (!(await call("windows.is_visible")).value) await pause(50);
  await pause(500);
  const before = window.innerHeight;
  const opened = await call("webviews.internal_toggle_devtools");
  for (let i = 0; i < 100 && window.innerHeight === before; i++) await pause(100);
  const during = window.innerHeight;
  const closed = await call("webviews.internal_toggle_devtools");
  for (let i = 0; i < 100 && window.innerHeight !== before; i++) await pause(100);
  await report({before, during, after: window.innerHeight, opened, closed});
})();
</script>""")

TRAY_PAGE = page("""<script>
(async () => {
  const r = {};
  const value = async (command, args) => (await call(command, args)).value;
  const clicks = [];
  await window.orvane.listen("menu-event", (e) => clicks.push(e.payload.id));
  const pixels = [];
  for (let i = 0; i < 16 * 16; i++) pixels.push(0, 128, 255, 255);
  const icon = await value("images.new", {rgba: pixels, width: 16, height: 16});
  const show = await value("menus.new", {kind: "MenuItem", id: "show", text: "Mostrar"});
  const menu = await value("menus.new", {kind: "Menu", items: [show]});
  r.tray = await call("tray.new", {id: "page-icon", icon, menu, tooltip: "Dica", title: "Titulo"});
  r.found = await call("tray.get_by_id", {id: "page-icon"});
  r.template = await call("tray.set_icon_as_template", {rid: r.tray.value.rid, template: true});
  r.no_icon = await call("tray.new", {id: "other"});
  r.rename = await call("menus.set_text", {rid: show, text: "Abrir"});
  await report(r);
  while (clicks.length === 0) await pause(50);
  await report({clicks, removed: await call("tray.remove_by_id", {id: "page-icon"}),
                again: await call("tray.get_by_id", {id: "page-icon"})});
})();
</script>""")

# A page that tries what once hung or crashed the shell, or let page script watch the channel.
HOSTILE_PAGE = page("""<script>
(async () => {
  const r = {};
  const value = async (command, args) => (await call(command, args)).value;
  r.version = await call("application.version");
  r.title = await call("windows.set_title", {title: "x"});
  const cycle = {};
  cycle.self = cycle;
  r.unsendable = [await call("paths.join", {paths: ["a", () => 1]}), await call("application.version", () => 1),
                  await call("paths.join", cycle), await call("application.version", {n: 1n})];

  const shared = await value("menus.new", {kind: "Submenu", text: "Partilhado"});
  const bar = await value("menus.new", {kind: "Menu", items: [shared]});
  const inner = await value("menus.new", {kind: "Submenu", items: []});
  r.menus = {
    shared: await call("menus.new", {kind: "Menu", items: [shared]}),
    twice: await call("menus.new", {kind: "Menu", items: [inner, inner]}),
    itself: await call("menus.append", {rid: shared, items: [shared]}),
    inner: await call("menus.append", {rid: shared, items: [inner]}),
    into_descendant: await call("menus.append", {rid: inner, items: [shared]}),
  };
  let top = await value("menus.new", {kind: "Submenu", id: "level 1"});
  let levels = 1;
  let refused = null;
  while (levels < 100000) {
    const next = await call("menus.new", {kind: "Submenu", id: "level " + (levels + 1), items: [top]});
    if (!next.ok) {
      refused = next.error;
      break;
    }
    top = next.value;
    levels++;
  }
  r.chain = {levels, refused, deepest: await call("menus.get", {rid: top, id: "level 1"})};
  r.window_menu = await call("menus.set_as_window_menu", {rid: bar});

  // Page script that replaces built-ins the channel once used, and looks at what goes by.
  const seen = [];
  const look = (what) => { try { seen.push(JSON.stringify(what)); } catch (e) { seen.push(String(what)); } };
  const originals = {then: Promise.prototype.then, get: Map.prototype.get, iterator: Array.prototype[Symbol.iterator]};
  Promise.prototype.then = function (done, failed) {
    return originals.then.call(this, (v) => { look(v); return done ? done(v) : v; }, failed);
  };
  Map.prototype.get = function (key) { const v = originals.get.call(this, key); look({table: true, key, v}); return v; };
  Array.prototype[Symbol.iterator] = function () { look(this); return originals.iterator.call(this); };
  const got = [];
  r.listen = typeof await window.orvane.listen("marca", (e) => got.push(e.payload));
  r.emit = await call("events.emit", {event: "marca", payload: "segredo do canal"});
  for (let i = 0; i < 100 && got.length === 0; i++) await pause(50);
  Promise.prototype.then = originals.then;
  Map.prototype.get = originals.get;
  Array.prototype[Symbol.iterator] = originals.iterator;
  r.got = got;
  r.seen = seen;
  r.after = await call("application.version");
  await report(r);
})();
</script>""")

COMMANDS_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "src", "framework", "page", "commands")


def granted_commands():
    """Every command of the catalogue's default sets, read from the command tables: the list of
    modules names each module's table, whose file holds its rows."""
    with open(os.path.join(COMMANDS_FOLDER, "command_table.cpp")) as source:
        modules = re.findall(r'\{"(\w+)", (\w+_commands)\}', source.read())
    commands = []
    for module, table in modules:
        with open(os.path.join(COMMANDS_FOLDER, table + ".cpp")) as source:
            commands += [f"{module}.{name}" for name in re.findall(r'\{"(\w+)", GRANTED,', source.read())]
    return commands


MALFORMED_PAGE = page("""<script>
(async () => {
  const commands = %s;
  const shapes = ["text", [1, 2], {rid: -1, label: 7, path: 5, paths: "x", event: 3, menu: "m", icon: {}, width: -2},
                  {rid: 1e300, items: [[]], position: "first", directory: null, x: "1", handler: 2.5}];
  let answered = 0;
  for (const command of commands) {
    for (const args of shapes) {
      await call(command, args);
      answered++;
    }
  }
  await report({answered, version: await call("application.version")});
})();
</script>""")

NAVIGATING_PAGE = page("""<script>location.href = "%s/remote";</script>""" % REMOTE)

GRANTED_COMMANDS = ["application.version", "windows.inner_size", "windows.internal_toggle_maximize",
                    "webviews.size", "images.new", "paths.join", "events.listen", "menus.new", "tray.new",
                    "resources.close"]

REMOTE_PAGE = page("""<script>
(async () => {
  const r = {};
  for (const command of %s) r[command] = await call(command, {});
  r.channel_fetch = await call("channel.fetch");
  await report(r);
})();
</script>""" % GRANTED_COMMANDS)

FRAMED_PAGE = page("""<iframe src="%s/frame"></iframe><script>
(async () => {
  const seen = [];
  await window.orvane.listen("from-frame", (e) => seen.push(e.payload));
  await pause(3000);
  await call("events.emit", {event: "from-frame", payload: "top"});
  await pause(500);
  await report({seen, title: await call("windows.title")});
})();
</script>""" % REMOTE)

FRAME_PAGE = page("""<script>
(async () => {
  const r = {api: typeof window.orvane};
  const handlers = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  r.handler = typeof handlers;
  if (handlers) {
    r.emit = await handlers.postMessage({key: "guess", origin: "http://127.0.0.1:3847",
                                         command: "events.emit", args: {event: "from-frame", payload: "frame"}})
        .then(() => ({ok: true}), (e) => ({ok: false, error: e.message}));
  }
  await report(r);
})();
</script>""")


DRIVER = driver_path("window_driver")


class PagePermissions(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.home = Home()
        self.addCleanup(self.home.remove)
        self.env = self.home.environment(self.display.environment())
        self.watcher = Watcher(self.env)
        self.addCleanup(self.watcher.stop)
        self.local = PageServer(3847, {})
        self.addCleanup(self.local.close)
        self.remote = PageServer(3848, {"/remote": REMOTE_PAGE, "/frame": FRAME_PAGE})
        self.addCleanup(self.remote.close)

    def run_program(self, arguments, stdin=subprocess.DEVNULL):
        program = Program(arguments, self.display, self.home, stdin=stdin)
        self.addCleanup(program.stop)
        return program

    def start(self, app_page):
        """The driver's window loads `app_page` as the probe would load it (the window starts
        with no page) and is shown."""
        self.local.pages["/app"] = app_page
        driver = self.run_program([DRIVER], stdin=subprocess.PIPE)
        driver.process.stdin.write("navigate http://127.0.0.1:3847/app\nshow\n")
        driver.process.stdin.flush()

    def test_the_real_shell_answers_every_call_and_a_hostile_page_can_neither_stall_it_nor_watch_its_channel(self):
        dist = copy_dist()
        self.addCleanup(shutil.rmtree, os.path.dirname(dist), True)
        self.local.pages["/app"] = HOSTILE_PAGE
        self.run_program([os.path.join(dist, "orvane")])
        r = self.local.next_report(timeout=120)
        self.assertEqual(r["version"], {"ok": True, "value": "0.4.1"})
        self.assertEqual(r["title"], refusal("windows.set_title"))
        for answer in r["unsendable"]:
            self.assertFalse(answer["ok"], answer)
            self.assertIsInstance(answer["error"], str)
            self.assertTrue(answer["error"].startswith("the call cannot be sent: "), answer)
        inside_itself = {"ok": False, "error": "a menu cannot be put inside itself"}
        self.assertEqual(r["menus"], {
            "shared": {"ok": False, "error": "a submenu can stand in one place only"},
            "twice": {"ok": False, "error": "a submenu can stand in one place only"},
            "itself": inside_itself, "inner": {"ok": True, "value": None}, "into_descendant": inside_itself})
        self.assertEqual(r["chain"]["levels"], 64)
        self.assertEqual(r["chain"]["refused"], "menus nest at most 64 levels deep")
        self.assertEqual(r["chain"]["deepest"]["value"]["id"], "level 1")
        self.assertEqual(r["window_menu"], {"ok": True, "value": None})
        self.assertEqual((r["listen"], r["emit"], r["got"]), ("number", {"ok": True, "value": None},
                                                              ["segredo do canal"]))
        self.assertEqual([text for text in r["seen"] if "segredo" in text or "table" in text], [])
        self.assertEqual(r["after"], {"ok": True, "value": "0.4.1"})

    def test_every_granted_command_answers_malformed_arguments(self):
        commands = granted_commands()
        self.assertEqual(len(commands), 92)
        self.start(MALFORMED_PAGE % json.dumps(commands))
        r = self.local.next_report(timeout=120)
        self.assertEqual(r["answered"], 92 * 4)
        self.assertEqual(r["version"], {"ok": True, "value": "0.4.1"})

    def test_local_page_gets_the_granted_commands_only(self):
        self.start(LOCAL_PAGE)
        r = self.local.next_report()
        self.assertEqual(r["inner_size"], {"ok": True, "value": {"width": 1600, "height": 920}})
        self.assertEqual(r["set_title"], refusal("windows.set_title"))
        self.assertEqual(r["title"], {"ok": True, "value": "Orvane"})
        self.assertEqual(r["version"], {"ok": True, "value": "0.4.1"})
        self.assertEqual(r["name"], {"ok": True, "value": "Orvane"})
        self.assertEqual(r["identifier"], {"ok": True, "value": "app.orvane.Orvane"})
        self.assertEqual(r["installer"], {"ok": True, "value": "deb"})
        self.assertEqual(r["default_icon"], refusal("application.default_window_icon"))
        self.assertEqual(r["create_window"], refusal("windows.create"))
        self.assertEqual(r["create_webview"], refusal("webviews.create"))
        self.assertEqual(r["create_webview_window"], refusal("webviews.create_window"))
        self.assertEqual(r["windows"], {"ok": True, "value": ["main"]})
        self.assertFalse(r["png"]["ok"])
        self.assertIn("PNG", r["png"]["error"])
        self.assertIn("not built in", r["png"]["error"])
        self.assertTrue(r["image"]["ok"], r["image"])
        self.assertEqual(r["image_size"], {"ok": True, "value": {"width": 2, "height": 1}})
        self.assertEqual(r["image_rgba"], {"ok": True, "value": [255, 0, 0, 255, 0, 0, 255, 128]})
        for bad in ("short_rgba", "overflowing", "after_close", "foreign_rid", "malformed"):
            self.assertFalse(r[bad]["ok"], bad)
        self.assertEqual(r["closed"], {"ok": True, "value": None})
        self.assertEqual(r["unknown"], refusal("nothing.at_all"))
        self.assertEqual(r["no_module"], refusal("version"))
        self.assertTrue(r["menu"]["ok"], r["menu"])
        self.assertEqual(r["join"], {"ok": True, "value": "a/c"})
        self.assertEqual(r["emit"], {"ok": True, "value": None})
        self.assertFalse(r["bypass"]["ok"])
        self.assertEqual(r["events"], [{"n": 1}])
        self.assertEqual(sorted(r["globals"]), ["__orvane_wake", "orvane"])
        self.assertFalse(r["key_in_sources"])
        self.assertFalse(r["key_in_globals"])

    def test_paths_and_events(self):
        self.start(PATHS_AND_EVENTS_PAGE)
        r = self.local.next_report()
        identifier = r["identifier"]["value"]
        self.assertEqual(r["app_data"], {"ok": True, "value": os.path.join(self.home.data, identifier)})
        self.assertFalse(r["unknown_folder"]["ok"])
        self.assertEqual(r["normalize"]["value"], "/a/c")
        self.assertEqual(r["dirname"]["value"], "/a/b")
        self.assertEqual(r["extname"]["value"], "gz")
        self.assertEqual(r["basename"]["value"], "c")
        self.assertEqual([answer["value"] for answer in r["absolute"]], [True, False])
        self.assertEqual(r["resolve"]["value"], os.path.join(os.getcwd(), "y"))
        self.assertFalse(r["join_malformed"]["ok"])
        self.assertRegex(r["framework_version"]["value"], r"^\d+\.\d+\.\d+$")
        self.assertEqual(r["multiple_windows"], {"ok": True, "value": True})
        self.assertFalse(r["bad_event"]["ok"])
        self.assertEqual(r["seen"], ["to main"])

    def test_page_menus_become_the_window_menu_bar(self):
        self.start(MENU_PAGE)
        r = self.local.next_report()
        self.assertEqual(r["before"], {"ok": True, "value": {"x": 0, "y": 0}})
        self.assertEqual(r["set"], {"ok": True, "value": None})
        self.assertGreater(r["after"]["value"]["y"], 0, "the menu bar sits above the web view")
        self.assertEqual(r["found"]["value"]["id"], "mute")
        self.assertEqual(r["is_checked"], {"ok": True, "value": True})
        self.assertEqual(r["is_checked_after"], {"ok": True, "value": False})
        self.assertFalse(r["check_plain"]["ok"])
        self.assertEqual(r["text"], {"ok": True, "value": "Fechar"})
        self.assertFalse(r["cycle"]["ok"])
        self.assertFalse(r["bad_accelerator"]["ok"])
        self.assertEqual([answer["ok"] for answer in r["accelerators"]], [True, True, False])
        self.assertEqual(r["removed"]["value"]["id"], "quit")
        self.assertEqual([item["id"] for item in r["items"]["value"]], ["mute"])
        self.assertEqual(r["help_menu"], {"ok": False, "error": "not supported on this platform"})
        self.assertTrue(r["default_menu"]["ok"], r["default_menu"])

    def test_internal_toggle_docks_the_developer_tools_into_the_window_and_takes_them_away(self):
        self.start(DEVTOOLS_PAGE)
        r = self.local.next_report()
        self.assertEqual((r["opened"], r["closed"]), ({"ok": True, "value": None}, {"ok": True, "value": None}))
        self.assertLess(r["during"], r["before"], "the docked tools take part of the page's height")
        self.assertEqual(r["after"], r["before"])

    def test_page_tray_icon_goes_on_the_bus_and_reports_menu_clicks(self):
        self.start(TRAY_PAGE)
        r = self.local.next_report()
        self.assertTrue(r["tray"]["ok"], r["tray"])
        self.assertEqual(r["tray"]["value"]["id"], "page-icon")
        self.assertEqual(r["found"]["value"]["rid"], r["tray"]["value"]["rid"])
        self.assertEqual(r["template"], {"ok": False, "error": "not supported on this platform"})
        self.assertFalse(r["no_icon"]["ok"])
        sender, path = self.watcher.registered()
        properties = item_properties(self.env, sender, path)
        self.assertEqual(properties["Title"], "Titulo")
        [(width, height, _)] = properties["IconPixmap"]
        self.assertEqual((width, height), (16, 16))
        [(number, item)] = menu_items(self.env, sender, properties["Menu"])
        self.assertEqual(item["label"], "Abrir", "the tray menu follows the page menu's change")
        click(self.env, sender, properties["Menu"], number)
        after = self.local.next_report()
        self.assertEqual(after["clicks"], ["show"])
        self.assertEqual(after["removed"], {"ok": True, "value": None})
        self.assertEqual(after["again"], {"ok": True, "value": None})

    def test_page_of_another_origin_in_the_window_gets_every_command_refused(self):
        self.start(NAVIGATING_PAGE)
        r = self.remote.next_report()
        for command in GRANTED_COMMANDS:
            self.assertEqual(r[command], refusal(command))
        self.assertEqual(r["channel_fetch"], {"ok": True, "value": []})

    def test_frame_of_another_origin_gets_nothing_run(self):
        self.start(FRAMED_PAGE)
        frame = self.remote.next_report()
        self.assertEqual(frame["api"], "undefined")
        self.assertEqual(frame["handler"], "object", "the frame reaches the message handler, but without the key")
        self.assertEqual(frame["emit"], {"ok": False, "error": "the call did not come through the application's channel"})
        top = self.local.next_report()
        self.assertEqual(top["seen"], ["top"])
        self.assertEqual(top["title"], {"ok": True, "value": "Orvane"})


if __name__ == "__main__":
    unittest.main()
