#!/usr/bin/env bash
# The main job: builds Vellox for the Linux host and runs `wfdctl demo`, a
# tour of every wfdctl command on the built-in simulated adapter, as one
# `wfdctl shell` session in one world (each step shown after the shell's
# prompt; later steps see what earlier ones did).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
cmake --preset linux-debug >/dev/null
cmake --build --preset linux-debug --target wfdctl -j "$(nproc)" >/dev/null
exec "$root/build/linux-debug/bin/wfdctl" demo
