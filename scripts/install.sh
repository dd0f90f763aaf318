#!/usr/bin/env bash
# Installs everything the build and the tests need. Idempotent; run as root.
set -euo pipefail

packages=(g++ pkg-config ninja-build libxxhash-dev libutf8proc-dev libicu-dev libgtest-dev libboost-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

python3 -m pip install -q --disable-pip-version-check \
  "scikit-build-core>=0.10" "cmake>=3.26" ninja -r scripts/test-requirements.txt
