"""Prints the oldest and the newest CPython of 3.10 and later on this machine
whose version differs from the interpreter running this script, one line
each: the minor version and the path. The wheel is built once for the stable
ABI, so the suite runs under them too. Prints nothing where there are none."""
import glob
import os
import shutil
import subprocess
import sys

PROBE = "import platform, sys, venv, ensurepip; print(platform.python_implementation(), *sys.version_info[:2])"


def candidates():
    for minor in range(10, 40):
        found = shutil.which(f"python3.{minor}")
        if found:
            yield found
    root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    yield from sorted(glob.glob(os.path.join(root, "versions", "*", "bin", "python3")))
    yield from sorted(glob.glob("/usr/bin/python3.*") + glob.glob("/usr/local/bin/python3.*"))


def version_of(path):
    """(major, minor) of a CPython that can make a venv, else None."""
    try:
        out = subprocess.run([path, "-c", PROBE], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return None
    fields = out.stdout.split()
    if out.returncode != 0 or len(fields) != 3 or fields[0] != "CPython":
        return None
    return int(fields[1]), int(fields[2])


def main():
    by_version = {}
    for path in candidates():
        # A pyenv shim of a version not selected fails its probe and is passed over.
        version = version_of(path)
        if version and version >= (3, 10) and version != sys.version_info[:2]:
            by_version.setdefault(version, path)
    chosen = sorted(by_version)
    for version in dict.fromkeys(chosen[:1] + chosen[-1:]):
        print("%d.%d %s" % (version + (by_version[version],)))


if __name__ == "__main__":
    main()
