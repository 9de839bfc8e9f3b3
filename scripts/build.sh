#!/usr/bin/env bash
# The main job: installs what the build needs, builds the Linux engine (libpavo.so, the
# platform layer, the pavo command) and the 32-bit Windows Pavo.dll, and checks the DLL's
# export table against its .def file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${PAVO_JOBS:-$(nproc)}

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

# libpavo.so shows the same names as Pavo.dll: nothing of the engine's inside leaks out.
# (__bss_start, _edata and _end are the linker's own markers.)
extra=$(nm -D --defined-only build/default/libpavo.so | awk '{print $3}' |
        grep -Ev '^(Pavo_|HI_VOICE_)|^(__bss_start|_edata|_end|_init|_fini)$' || true)
if [ -n "$extra" ]; then
  echo "build: libpavo.so exports names beyond Pavo_ and HI_VOICE_: $extra" >&2
  exit 1
fi

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
bash scripts/check-exports.sh build/mingw/Pavo.dll interface/Pavo.def
if [ -f build/mingw/mc_dec_mp4v.dll ] && [ -f decoders/mp4v/mc_dec_mp4v.def ]; then
  bash scripts/check-exports.sh build/mingw/mc_dec_mp4v.dll decoders/mp4v/mc_dec_mp4v.def
fi
echo "build: build/default (libpavo.so, pavo) and build/mingw (Pavo.dll) are ready"
