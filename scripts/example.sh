#!/usr/bin/env bash
# Builds the library for both targets and runs the example programs: on
# 32-bit Linux against the shared library, and on Windows (under Wine)
# against qxImageProcessing.dll. qx_features prints what the library found on
# this processor; qx_pipeline demosaics, scales and converts a synthetic raw
# frame. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wineprefix"
mkdir -p build

for preset in linux-i386 win32; do
  cmake --preset "$preset" -DQX_BUILD_TESTS=OFF >/dev/null
  cmake --build --preset "$preset" --target qx_features qx_pipeline -j "$(nproc)" >/dev/null
done

echo "--- 32-bit Linux (libqxImageProcessing.so)"
build/linux-i386/examples/qx_features
build/linux-i386/examples/qx_pipeline
echo "--- 32-bit Windows under Wine (qxImageProcessing.dll)"
(cd build/win32 && wine ./qx_features.exe && wine ./qx_pipeline.exe)
