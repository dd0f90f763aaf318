#!/usr/bin/env bash
# Installs what is needed and runs every test: the C++ tests through ctest (the
# platform libraries' plain and under AddressSanitizer + UndefinedBehaviorSanitizer,
# the core's under the sanitizers only, since compiling them twice would double
# the longest part of the run), pytest against the sanitized module, then pytest
# against the installed wheel: under python3, and in a venv each under the oldest
# and the newest other CPython of 3.10 and later that the machine has.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
jobs=${KESTRUNE_JOBS:-$(nproc)}

# The builds here stay quiet, so that a new warning stands out: the compiler's
# fail the build, and CMake's, which it prints on stderr, fail the configure
# (its own -Werror flags mean different things across the versions pip may
# install). A plain `pip install .` keeps warnings as warnings.
configure() {
  local said
  said=$(cmake "$@" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON 2>&1 >/dev/null) || { printf '%s\n' "$said" >&2; return 1; }
  if [[ -n $said ]]; then
    printf '%s\n' "$said" "Configuring printed the above: the test builds take no warning." >&2
    return 1
  fi
}

configure -S . -B build/tests -G Ninja -DKESTRUNE_TESTS=ON -DKESTRUNE_CORE_TESTS=OFF
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"
# The wheel is made from the same build tree, so the module is compiled once
# (and with warnings as errors, which the tree's cache keeps).
rm -rf build/wheel
python3 -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -Cbuild-dir=build/tests -Ccmake.define.KESTRUNE_TESTS=ON -w build/wheel .
wheel=$(echo build/wheel/kestrune_sdk-*.whl)
python3 -m pip install -q --disable-pip-version-check --force-reinstall --no-deps "$wheel"

configure -S . -B build/sanitize -G Ninja -DKESTRUNE_TESTS=ON -DKESTRUNE_CORE_TESTS=ON -DKESTRUNE_SANITIZE=ON \
  -DKESTRUNE_MODULE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# The sanitized module, loaded into the ordinary interpreter: the runtimes are
# preloaded and Python's own allocator is bypassed so that ASan sees every block.
stage=build/sanitize/stage
mkdir -p "$stage/kestrune_sdk"
cp python/kestrune_sdk/__init__.py build/sanitize/python/_native*.so "$stage/kestrune_sdk/"
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  PYTHONPATH="$PWD/$stage:$PWD/build/sanitize/python" python3 -m pytest -q -p no:cacheprovider -n "$jobs" tests

# The records defined only for tests live in a module of the test build.
PYTHONPATH="$PWD/build/tests/python" python3 -m pytest -q -n "$jobs" tests

# The same wheel, and the test module of the same build, under the oldest and
# the newest other CPython of 3.10 and later that the machine has.
mapfile -t others < <(python3 scripts/other_pythons.py)
ran=("$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')")
for other in "${others[@]}"; do
  version=${other%% *}
  venv=build/venv-$version
  echo "The installed wheel's suite under Python $version (${other#* }):"
  "${other#* }" -m venv --clear "$venv"
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r scripts/test-requirements.txt "$wheel"
  PYTHONPATH="$PWD/build/tests/python" "$venv/bin/python" -m pytest -q -n "$jobs" tests
  ran+=("$version")
done
if ((${#others[@]} == 0)); then
  echo "No other CPython of 3.10 or later here: the suite ran under Python ${ran[0]} only."
else
  echo "The suite ran under Python ${ran[*]}."
fi
