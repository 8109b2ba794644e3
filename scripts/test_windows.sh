#!/usr/bin/env bash
# Cross-builds korvath.exe for Windows with mingw-w64 (build-win64: x86_64, build-win32: i686),
# assembles the x86_64 disk from the Linux build's disk (build/disk) into build-win64/disk, and
# runs it end to end under Wine and Xvfb. Expects scripts/setup.sh and scripts/build.sh to have
# run (scripts/test.sh calls this at its end).
set -euo pipefail
cd "$(dirname "$0")/.."
bash cmake/build-libopenmpt-mingw.sh # once; kept in /var/cache/korvath-mingw

for target in x86_64:build-win64 i686:build-win32; do
  arch=${target%%:*} dir=${target#*:}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DKORVATH_PLATFORM=win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$arch.cmake >/dev/null
  ninja -C "$dir" -j2 korvath_exe
  echo "== $arch: $dir/player/korvath.exe links"
done

if [ ! -f build/disk/korvath ]; then
  echo "== windows e2e: skipped, the Linux disk (build/disk/korvath) has not been assembled"
  exit 0
fi
ninja -C build-win64 disk_win32
echo "== windows e2e under Wine and Xvfb"
bash tests/windows/e2e.sh build-win64/disk build/tools/disktool/disktool build-win64/e2e
