"""Stand-in for the outside `vellum` package: only the part that atelier uses."""

from . import kestrel

__all__ = ["kestrel"]
