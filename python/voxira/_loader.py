"""Finds and loads the three Voxira shared libraries: the folder in VOXIRA_LIBRARY_DIR first,
then the library folder of the prefix the module is installed in, then the system's loader."""

from __future__ import annotations

import ctypes
import os
import sysconfig
from pathlib import Path

# The names the libraries are installed under (their SONAMEs). The platform layer comes
# first: libvoxira1 needs it, and the loader takes an already loaded library by SONAME.
SONAMES: dict[str, str] = {
    "platform": "libvoxira_platform.so.1",
    "voxira1": "libvoxira1.so.1",
    "voxira2": "libvoxira2.so.1",
}


def library_dirs() -> list[str]:
    """The folders named by VOXIRA_LIBRARY_DIR (one, or several separated by os.pathsep)."""
    value = os.environ.get("VOXIRA_LIBRARY_DIR", "")
    return [d for d in value.split(os.pathsep) if d]


def prefix_dirs(package: Path | None = None) -> list[str]:
    """Where the libraries of the module's own prefix are, as the installed program finds its own.

    Installed, the module is PREFIX/lib/python3/dist-packages/voxira and the libraries are
    in PREFIX/lib (or PREFIX/lib64, PREFIX/lib/<multiarch>); the folders tried are those
    of the package's ancestors up to PREFIX that hold the platform library.
    """
    here = (package or Path(__file__)).resolve().parent
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    found: list[str] = []
    for ancestor in list(here.parents)[:4]:
        for folder in (ancestor, ancestor / "lib", ancestor / "lib64", ancestor / "lib" / multiarch):
            if (folder / SONAMES["platform"]).exists() and str(folder) not in found:
                found.append(str(folder))
    return found


def load_one(soname: str) -> ctypes.CDLL:
    """Loads one library from VOXIRA_LIBRARY_DIR, else from the module's own prefix, else by
    SONAME through the system's loader."""
    tried: list[str] = []
    for folder in library_dirs() + prefix_dirs():
        path = os.path.join(folder, soname)
        if not os.path.exists(path):
            tried.append(f"{path} (no such file)")
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            tried.append(f"{path} ({e})")
    try:
        return ctypes.CDLL(soname)
    except OSError as e:
        tried.append(f"{soname} through the system's loader ({e})")
    raise ImportError(
        f"voxira: cannot load {soname}; tried: " + "; ".join(tried)
        + ". Set VOXIRA_LIBRARY_DIR to the folder that holds the Voxira libraries,"
        " or install them where the system's loader finds them."
    )


def load_all() -> dict[str, ctypes.CDLL]:
    """The three libraries by short name: platform, voxira1, voxira2."""
    return {name: load_one(soname) for name, soname in SONAMES.items()}
