"""The module every benchmark here measures: the installed kestrune_sdk, or a
built _native.abi3.so named with --so."""
import argparse
import importlib.util


def native_module(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--so", help="path of a built _native.abi3.so (default: the installed kestrune_sdk)")
    so_path = parser.parse_args().so
    if so_path is None:
        from kestrune_sdk import _native
        return _native
    location = importlib.util.spec_from_file_location("kestrune_sdk._native", so_path)
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module
