"""The loaded libraries with every export bound and typed; the layouts are checked first."""

from __future__ import annotations

from ._loader import load_all
from .exports import bind
from .records import check_layouts

check_layouts()
LIBRARIES = load_all()
EXPORTS = bind(LIBRARIES)
