#!/usr/bin/env python3
"""Builds Lumora's Debian package from a configured build tree and checks it.

    check_package.py BUILD_DIR

BUILD_DIR is a build configured with LUMORA_PACKAGE=ON and built; its package-check.json says
where things are. The package is written to BUILD_DIR/deb, then checked: the files it holds,
the icons' sizes, desktop-file-validate, appstreamcli validate --no-net, lintian, its changelog
against its version, its dependencies against the QML modules the screens import, the packaged
programs run from an unpacked copy (lumora without the window system's libraries, handing over
to lumora-window), and that no program carries the benchmark's probe. Prints what each tool said; exits 1 on the first
check that fails.
"""

import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 32, 48, 64, 128, 256)
EXPECTED_FILES = {
    "usr/bin/lumora",
    "usr/libexec/lumora/lumora-window",
    "usr/share/applications/app.tamsel.lumora.desktop",
    "usr/share/metainfo/app.tamsel.lumora.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/lumora.svg",
    "usr/share/man/man1/lumora.1.gz",
    "usr/share/doc/lumora/copyright",
    "usr/share/doc/lumora/changelog.Debian.gz",
    "usr/share/lintian/overrides/lumora",
} | {f"usr/share/icons/hicolor/{n}x{n}/apps/lumora.png" for n in ICON_SIZES}


# The benchmark's probe (bench/probe/) belongs to the benchmark's own program; a shipped program
# that names it was built with it.
PROBE_NAMES = ("AppProbe", "BenchProbe")
# The command line's program carries out its commands without a window system, and reaches the
# running Lumora's socket without Qt's network module (and the Kerberos and proxy libraries that
# come with it); those libraries are the window program's alone.
WINDOW_LIBRARIES = ("libQt6Gui", "libQt6Widgets", "libQt6Qml", "libQt6Quick", "libQt6OpenGL",
                    "libQt6Network")


class CheckFailed(Exception):
    pass


def run(*command, **kwargs):
    """Runs a tool, shows what it printed, and returns the completed process."""
    print("$", " ".join(str(c) for c in command), flush=True)
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    output = (done.stdout + done.stderr).strip()
    if output:
        print(output)
    return done


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def build_package(config):
    output = pathlib.Path(config["output"])
    shutil.rmtree(output, ignore_errors=True)
    done = run("cpack", "--config", config["cpackConfig"], "-B", str(output))
    require(done.returncode == 0, "cpack failed")
    debs = sorted(output.glob("lumora_*.deb"))
    require(len(debs) == 1, f"cpack wrote {len(debs)} packages to {output}, not one")
    return debs[0]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def check_contents(deb):
    listing = run("dpkg-deb", "-c", str(deb)).stdout.splitlines()
    files = {line.split()[-1].removeprefix("./") for line in listing if not line.startswith("d")}
    require(files == EXPECTED_FILES,
            f"the package holds {sorted(files - EXPECTED_FILES)} it should not, and lacks "
            f"{sorted(EXPECTED_FILES - files)}")


def png_size(path):
    header = path.read_bytes()[:24]
    require(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    return struct.unpack(">II", header[16:24])


def check_unpacked(root, version):
    for n in ICON_SIZES:
        icon = root / f"usr/share/icons/hicolor/{n}x{n}/apps/lumora.png"
        require(png_size(icon) == (n, n), f"{icon.name} in {n}x{n} is {png_size(icon)}")

    desktop = root / "usr/share/applications/app.tamsel.lumora.desktop"
    done = run("desktop-file-validate", str(desktop))
    require(done.returncode == 0 and not done.stdout.strip(), "desktop-file-validate complained")
    entry = desktop.read_text()
    require(re.search(r"^Exec=lumora$", entry, re.M), "the menu entry does not start lumora")
    require(re.search(r"^Icon=lumora$", entry, re.M), "the menu entry names another icon")
    # Docks and task bars match the window to its entry by the class Qt gives the window: the
    # application's name.
    require(re.search(r"^StartupWMClass=Lumora$", entry, re.M),
            "the menu entry does not name the window's class")

    metainfo = root / "usr/share/metainfo/app.tamsel.lumora.metainfo.xml"
    done = run("appstreamcli", "validate", "--no-net", str(metainfo))
    require(done.returncode == 0, "appstreamcli validate found errors")
    text = metainfo.read_text()
    require(f'<release version="{version.split("-")[0]}"' in text,
            "the metainfo does not list this version's release")
    require(f"<launchable type=\"desktop-id\">{desktop.name}</launchable>" in text,
            "the metainfo launches another desktop entry")

    program = root / "usr/bin/lumora"
    # Only the system's libraries: nothing of the build tree may be needed.
    clean_env = {"PATH": "/usr/bin:/bin", "HOME": tempfile.gettempdir()}
    done = run(str(program), "--version", env=clean_env, timeout=30)
    require(done.returncode == 0 and done.stdout.strip() == f"Lumora {version.split('-')[0]}",
            "the packaged program did not print its version")
    done = run(str(program), "--help", env=clean_env, timeout=30)
    require(done.returncode == 0 and "lumora run" in done.stdout,
            "the packaged program did not print its usage")
    needed = run("readelf", "-d", str(program)).stdout
    linked = [name for name in WINDOW_LIBRARIES if f"[{name}." in needed]
    require(not linked, f"the packaged lumora links {', '.join(linked)}")
    # Only the window's program takes Qt's options: it is found where the package puts it, and
    # tells the mistake that follows one.
    done = run(str(program), "-platform", "offscreen", "--no-such-option", env=clean_env,
               timeout=30)
    require(done.returncode == 2 and 'unknown option "--no-such-option"' in done.stderr,
            "the packaged lumora did not hand over to its window's program")


def check_no_probe(programs):
    """None of `programs` names the probe: in its symbols where it has them (the build's), in
    its dynamic symbols and in its strings (the packaged, stripped ones keep the class names of
    Qt's meta-objects)."""
    for program in programs:
        found = set()
        for command in (["nm", "-C", str(program)], ["nm", "-C", "-D", str(program)],
                        ["strings", "-a", str(program)]):
            text = subprocess.run(command, capture_output=True, text=True,
                                  errors="replace").stdout
            found |= {name for name in PROBE_NAMES if name in text}
        require(not found, f"{program} carries the benchmark's probe ({', '.join(sorted(found))})")
    print("no probe in", ", ".join(str(program) for program in programs))


def check_changelog(root, version):
    with tempfile.NamedTemporaryFile("w", suffix=".changelog") as changelog:
        changelog.write(subprocess.run(
            ["gzip", "-dc", str(root / "usr/share/doc/lumora/changelog.Debian.gz")],
            capture_output=True, text=True, check=True).stdout)
        changelog.flush()
        top = subprocess.run(["dpkg-parsechangelog", "-l", changelog.name, "-S", "Version"],
                             capture_output=True, text=True)
    require(top.returncode == 0, f"the changelog does not parse: {top.stderr.strip()}")
    require(top.stdout.strip() == version,
            f"the changelog's newest entry is {top.stdout.strip()}, the package {version}")


def check_qml_dependencies(deb, config):
    """Each Qt QML module the screens import must come from a package the package depends on."""
    depends = {d.strip().split(" ")[0] for d in field(deb, "Depends").split(",")}
    command = [config["qmlImportScanner"]]
    for source in config["qmlSources"]:
        command += ["-rootPath", source]
    command += ["-importPath", config["qtQmlDir"]]
    modules = json.loads(subprocess.run(command, capture_output=True, text=True,
                                        check=True).stdout)
    qt_qml = config["qtQmlDir"].rstrip("/") + "/"
    needed = {}
    for module in modules:
        path = module.get("path", "")
        if not path.startswith(qt_qml):
            continue  # Lumora's own modules are in the program; absent ones are optional imports
        owner = subprocess.run(["dpkg", "-S", path + "/qmldir"], capture_output=True, text=True)
        require(owner.returncode == 0, f"no Debian package holds {module['name']}")
        needed[module["name"]] = owner.stdout.split(":")[0]
    print("QML modules and their packages:",
          ", ".join(f"{name} ({package})" for name, package in sorted(needed.items())))
    missing = {name: package for name, package in needed.items() if package not in depends}
    require(not missing, f"the package does not depend on {missing}")


def check(build_dir):
    config = json.loads((build_dir / "package-check.json").read_text())
    version = config["version"]
    deb = build_package(config)
    require(field(deb, "Version") == version, f"the package's version is not {version}")
    require("qt6-wayland" in field(deb, "Recommends").split(", "),
            "the package does not recommend Qt's Wayland plug-in")
    check_contents(deb)
    check_qml_dependencies(deb, config)
    with tempfile.TemporaryDirectory(prefix="lumora-deb-") as unpacked:
        root = pathlib.Path(unpacked)
        subprocess.run(["dpkg-deb", "-x", str(deb), unpacked], check=True)
        check_unpacked(root, version)
        check_changelog(root, version)
        check_no_probe([pathlib.Path(p) for p in config["builtPrograms"]] +
                       [root / "usr/bin/lumora", root / "usr/libexec/lumora/lumora-window"])
    done = run("lintian", "--fail-on", "error,warning", "--display-info", str(deb))
    require(done.returncode == 0, "lintian reported errors or warnings")
    print(f"package: {deb}")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        check(pathlib.Path(sys.argv[1]).resolve())
    except CheckFailed as failure:
        print(f"check_package: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
