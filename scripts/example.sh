#!/usr/bin/env bash
# Builds the library for both targets in build folders of its own and then
# builds the example programs the way a host program does, with the compile
# and link lines the README gives:
#   32-bit Linux    qx_pipeline against libqxImageProcessing.so beside it
#                   ($ORIGIN), qx_features against the static
#                   libqxImageProcessing.a, and qx_features against the .so
#                   in a folder of its own (build/example-host, the rpath
#                   naming the library's folder), run from another folder
#   32-bit Windows  qx_pipeline.exe against qxImageProcessing.dll (import
#                   library libqxImageProcessing.dll.a), qx_features.exe
#                   against the static library, run under Wine
# qx_features prints what the library found on this processor; qx_pipeline
# demosaics a synthetic raw frame, scales it by nearest neighbour and
# linearly, each in one call and in tiles whose source origins come from
# examples/tile_origin.h (which needs -msse2 -mfpmath=sse), and converts it
# to gray.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
mkdir -p build

lin=build/example-linux
win=build/example-win32
host=build/example-host
for preset in example-linux example-win32; do
  cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; exit 1; }
  cmake --build --preset "$preset" -j "$jobs" >"build/$preset.build.log" 2>&1 || { cat "build/$preset.build.log"; exit 1; }
done

# 32-bit Linux host programs.
g++ -m32 -O2 -msse2 -mfpmath=sse -I include examples/pipeline.cpp -L "$lin" -lqxImageProcessing -Wl,-rpath,'$ORIGIN' \
    -o "$lin/qx_pipeline"
g++ -m32 -O2 -msse2 -mfpmath=sse -I include examples/features.cpp "$lin/libqxImageProcessing.a" -o "$lin/qx_features"
# A host built away from the library: the README's first Linux line. An
# rpath is a list of folders separated by ':', so a folder whose path holds a
# ':' cannot be recorded in one; that check is then left out.
rpathOk=1
case "$PWD" in *:*) rpathOk=0 ;; esac
if [ "$rpathOk" = 1 ]; then
  mkdir -p "$host"
  g++ -m32 -O2 -msse2 -mfpmath=sse -I include examples/features.cpp -L build/example-linux -lqxImageProcessing -Wl,-rpath,"$PWD/build/example-linux" \
      -o "$host/qx_features"
fi

# 32-bit Windows host programs (MinGW-w64); only qxImageProcessing.dll ships
# beside the program.
i686-w64-mingw32-g++ -O2 -msse2 -mfpmath=sse -I include examples/pipeline.cpp "$win/libqxImageProcessing.dll.a" -static \
    -o "$win/qx_pipeline.exe"
i686-w64-mingw32-g++ -O2 -msse2 -mfpmath=sse -DQXIP_STATIC -I include examples/features.cpp "$win/libqxImageProcessing_static.a" \
    -static -o "$win/qx_features.exe"

# The Linux programs run with the caller's library search path unset, so
# that each finds the shared library through what its own link recorded.
echo "--- 32-bit Linux (libqxImageProcessing.so, libqxImageProcessing.a)"
env -u LD_LIBRARY_PATH "$lin/qx_features"
env -u LD_LIBRARY_PATH "$lin/qx_pipeline"

if [ "$rpathOk" = 1 ]; then
  echo "--- 32-bit Linux host in $host (libqxImageProcessing.so by its folder), run from /"
  hostPath="$PWD/$host/qx_features"
  status=0
  (cd / && env -u LD_LIBRARY_PATH "$hostPath") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$host/qx_features did not run (exit $status): the shared library was not found or the program failed" >&2
    exit 1
  fi
else
  echo "--- 32-bit Linux host left out: the folder $PWD holds a ':', which an rpath cannot record"
fi

echo "--- 32-bit Windows under Wine (qxImageProcessing.dll, libqxImageProcessing_static.a)"
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
(cd "$win" && wine ./qx_features.exe && wine ./qx_pipeline.exe)
