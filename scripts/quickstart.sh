#!/usr/bin/env bash
# Installs what is needed, builds and installs the module, and runs the example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
python3 -m pip install -q --disable-pip-version-check --no-build-isolation .
python3 examples/quickstart.py
