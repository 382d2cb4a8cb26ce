"""The .deb that cpack makes from the build tree: its control data, what it installs where, the
desktop integration files (checked by Debian's validators), that lintian finds nothing to object
to, that purging it removes the .env.local the user created, and that every icon size shows the
same picture as the 32 px default window icon compiled into the shell."""

import configparser
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from support.build_tree import SOURCE_ROOT, build_root
from support.orvane import driver_path
from support.pictures import mean_abs_error, read_rgba, scale_rgba
from support.shell_case import ShellCase

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
HOME = "usr/lib/orvane"
# Renderings of the same drawing at different sizes lie within about 6 levels of each other once
# scaled to one size; a different picture, even this one mirrored, lies 19 or more apart.
SAME_PICTURE_MAX_ERROR = 10.0
# The back-end's own top-level files that serve only its tests and the build.
BUILD_AND_TEST_FILES = re.compile(r"package[^/]*\.json|CMakeLists\.txt")
# What the package says the product is, in Portuguese with its accents.
SUMMARY = "Gravador de reuniões com transcrição ao vivo"


def setUpModule():
    global work, package, root, contents, app_id
    work = Path(tempfile.mkdtemp(prefix="orvane-package-"))
    subprocess.run(["cpack", "--config", str(build_root() / "CPackConfig.cmake"), "-B", str(work)],
                   check=True, capture_output=True)
    debs = list(work.glob("*.deb"))
    assert len(debs) == 1, debs
    package = debs[0]
    root = work / "root"
    subprocess.run(["dpkg-deb", "-x", str(package), str(root)], check=True)
    contents = dpkg_deb("--contents")
    desktop_files = list((root / "usr/share/applications").glob("*.desktop"))
    assert len(desktop_files) == 1, desktop_files
    app_id = desktop_files[0].stem


def tearDownModule():
    shutil.rmtree(work)


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args, str(package)], check=True, capture_output=True,
                          encoding="utf-8").stdout


def control_fields():
    """The control file's one-line fields, name -> value."""
    return dict(line.strip().split(": ", 1) for line in dpkg_deb("--info").splitlines()
                if line.startswith(" ") and ": " in line and not line.startswith("  "))


def listed_entries():
    """Path (without the leading "./" and trailing "/") -> (mode text, link target or None)."""
    entries = {}
    for line in contents.splitlines():
        fields = line.split(None, 5)
        name, _, target = fields[5].partition(" -> ")
        entries[name.removeprefix("./").rstrip("/")] = (fields[0], target or None)
    return entries


def backend_files_shipped():
    """The back-end's files the package must carry: all but tests/, node_modules/, package*.json,
    its build file CMakeLists.txt and .env.local."""
    backend = SOURCE_ROOT / "backend"
    if not backend.is_dir():
        return set()
    shipped = set()
    for path in backend.rglob("*"):
        relative = path.relative_to(backend)
        if (relative.parts[0] == "tests" or "node_modules" in relative.parts
                or path.name == ".env.local"
                or (len(relative.parts) == 1 and BUILD_AND_TEST_FILES.fullmatch(path.name))):
            continue
        if path.is_file():
            shipped.add(relative.as_posix())
    return shipped


class ControlData(unittest.TestCase):
    def test_names_the_package_its_version_and_what_it_needs_at_run_time(self):
        fields = control_fields()
        self.assertEqual(fields["Package"], "orvane")
        self.assertEqual(fields["Version"], "0.4.1")
        self.assertEqual(fields["Architecture"], subprocess.run(
            ["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout.strip())
        depends = {d.strip().split(" ")[0] for d in fields["Depends"].split(",")}
        for needed in ("nodejs", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libdbusmenu-glib4",
                       "libpulse0", "libcurl4"):
            self.assertIn(needed, depends)
        self.assertEqual(fields["Recommends"], "pulseaudio | pipewire-pulse")

    def test_describes_the_product_in_portuguese_with_its_accents(self):
        desktop = configparser.ConfigParser(interpolation=None)
        desktop.read(root / f"usr/share/applications/{app_id}.desktop", encoding="utf-8")
        metainfo = ElementTree.parse(root / f"usr/share/metainfo/{app_id}.metainfo.xml").getroot()
        for where, text in (("control", control_fields()["Description"]),
                            ("desktop entry", desktop["Desktop Entry"]["Comment"]),
                            ("AppStream", metainfo.findtext("summary"))):
            self.assertIn(SUMMARY.lower(), text.lower(), where)


class Contents(unittest.TestCase):
    def test_installs_the_shell_with_its_extra_folder(self):
        entries = listed_entries()
        for program in (f"{HOME}/orvane", f"{HOME}/extra/tallyrec"):
            self.assertEqual(entries[program][0], "-rwxr-xr-x", program)
        # Where each link leads once installed; the shell finds its folder through its resolved
        # executable, so the command must lead to the program itself.
        for link, leads_to in ((f"{HOME}/extra/node", "/usr/bin/node"),
                               ("usr/bin/orvane", f"/{HOME}/orvane")):
            mode, target = entries[link]
            self.assertEqual(mode, "lrwxrwxrwx", link)
            self.assertEqual(os.path.normpath(os.path.join("/", os.path.dirname(link), target)), leads_to)

    def test_carries_the_back_end_without_its_tests_modules_manifests_or_secrets(self):
        packaged = {name.removeprefix(f"{HOME}/extra/backend/")
                    for name, (mode, _) in listed_entries().items()
                    if name.startswith(f"{HOME}/extra/backend/") and mode.startswith("-")}
        self.assertEqual(packaged, backend_files_shipped())
        self.assertFalse([name for name in listed_entries() if Path(name).name == ".env.local"])

    def test_installs_the_desktop_integration_files(self):
        entries = listed_entries()
        expected = [f"usr/share/icons/hicolor/{n}x{n}/apps/orvane.png" for n in ICON_SIZES] + [
            f"usr/share/applications/{app_id}.desktop", f"usr/share/metainfo/{app_id}.metainfo.xml"]
        for name in expected:
            self.assertEqual(entries.get(name, ("missing",))[0], "-rw-r--r--", name)

    def test_desktop_entry_starts_the_installed_command_with_the_installed_icon(self):
        desktop = root / f"usr/share/applications/{app_id}.desktop"
        subprocess.run(["desktop-file-validate", str(desktop)], check=True)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop, encoding="utf-8")
        entry = entry["Desktop Entry"]
        self.assertEqual(entry["Name"], "Orvane")
        # The desktop matches the shell's windows to this entry by the identifier they carry.
        self.assertEqual(entry["StartupWMClass"], app_id)
        self.assertTrue((root / "usr/bin" / entry["Exec"]).is_symlink())
        self.assertTrue((root / f"usr/share/icons/hicolor/48x48/apps/{entry['Icon']}.png").is_file())

    def test_metainfo_is_valid_and_carries_the_release(self):
        metainfo = root / f"usr/share/metainfo/{app_id}.metainfo.xml"
        subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)], check=True,
                       capture_output=True)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), app_id)
        self.assertEqual([r.get("version") for r in component.iter("release")], ["0.4.1"])
        self.assertEqual(component.find("launchable").text, f"{app_id}.desktop")
        # What a software centre shows of who makes it, under which terms and where it lives.
        for field in ("developer_name", "project_license", "url[@type='homepage']"):
            self.assertTrue(component.findtext(field), field)


class DebianChecks(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--allow-root", "--tag-display-limit", "0", str(package)],
                                capture_output=True, text=True)
        complaints = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(complaints, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_purging_removes_the_env_local_the_user_created_and_removing_keeps_it(self):
        # A private dpkg database in a folder of its own; the maintainer scripts run outside a
        # chroot with DPKG_ROOT set to that folder.
        system = Path(tempfile.mkdtemp(prefix="system-", dir=work))
        (system / "var/lib/dpkg/info").mkdir(parents=True)
        (system / "var/lib/dpkg/updates").mkdir()
        (system / "var/lib/dpkg/status").touch()
        dpkg = ["dpkg", f"--root={system}", "--force-script-chrootless", "--force-depends",
                "--log=/dev/null"]
        subprocess.run([*dpkg, "--install", str(package)], check=True, capture_output=True)
        env_local = system / HOME / "extra/backend/.env.local"
        env_local.write_text("ASSEMBLYAI_API_KEY=key\n")
        subprocess.run([*dpkg, "--remove", "orvane"], check=True, capture_output=True)
        self.assertTrue(env_local.is_file())
        self.assertFalse(os.path.lexists(system / "usr/bin/orvane"))
        subprocess.run([*dpkg, "--purge", "orvane"], check=True, capture_output=True)
        self.assertFalse((system / HOME).exists())


class RunningShell(ShellCase):
    def test_its_window_carries_the_identifier_the_desktop_entry_is_named_after(self):
        window = self.window_of(self.start_orvane())
        wm_class = self.display.run_tool("xprop", "-id", str(window), "WM_CLASS")
        self.assertIn(f'"{app_id}"', wm_class)


class Icons(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.default_icon = subprocess.run([driver_path("print_default_window_icon")],
                                          check=True, capture_output=True).stdout

    def icon(self, size):
        return root / f"usr/share/icons/hicolor/{size}x{size}/apps/orvane.png"

    def test_the_32_px_icon_is_the_compiled_in_picture_byte_for_byte(self):
        self.assertEqual(len(self.default_icon), 32 * 32 * 4)
        self.assertEqual(read_rgba(self.icon(32)), self.default_icon)

    def test_every_size_is_the_same_picture_and_a_mirrored_one_is_not(self):
        # Compared at the smaller of the two sizes, so that no picture is blown up.
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(subprocess.run(["identify", "-format", "%w %h", str(self.icon(size))],
                                                check=True, capture_output=True, text=True).stdout,
                                 f"{size} {size}")
                side = min(size, 32)
                reference = scale_rgba(self.default_icon, 32, side)
                self.assertLess(mean_abs_error(read_rgba(self.icon(size), side), reference),
                                SAME_PICTURE_MAX_ERROR)
                self.assertGreater(mean_abs_error(read_rgba(self.icon(size), side, mirrored=True),
                                                  reference), SAME_PICTURE_MAX_ERROR)


if __name__ == "__main__":
    unittest.main()
