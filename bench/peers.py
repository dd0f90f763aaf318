"""The first line every benchmark prints: the releases of the peers it measures
against. A ratio means nothing without them, and an image may carry an old
release that a plain `pip install` leaves in place."""
from importlib import metadata


def announce(*distributions):
    """Prints "peers: name version, ..." for the named distributions ("none" for none)."""
    parts = []
    for name in distributions:
        try:
            version = metadata.version(name)
        except metadata.PackageNotFoundError:
            version = "not installed"
        if name == "xxhash" and version != "not installed":
            import xxhash
            version += f" (xxHash {xxhash.XXHASH_VERSION})"
        parts.append(f"{name} {version}")
    print("peers: " + (", ".join(parts) if parts else "none"), flush=True)
