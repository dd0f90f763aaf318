#!/usr/bin/env bash
# Installs what is needed and runs every test: the C++ tests (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer) through ctest, then pytest
# against the installed wheel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
jobs=$(nproc)

cmake -S . -B build/tests -G Ninja -DKESTRUNE_TESTS=ON >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DKESTRUNE_TESTS=ON -DKESTRUNE_SANITIZE=ON \
  -DKESTRUNE_MODULE=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

python3 -m pip install -q --disable-pip-version-check --no-build-isolation --force-reinstall --no-deps .
# The records defined only for tests live in a module of the test build.
PYTHONPATH="$PWD/build/tests/python" python3 -m pytest -q tests
