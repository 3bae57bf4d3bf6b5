#!/usr/bin/env bash
# The main job: builds Vellox for the Linux host and runs the list_adapters
# example against the stand-ins' built-in simulated adapter (list the
# adapters, start discovery).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
cmake --preset linux-debug >/dev/null
cmake --build --preset linux-debug --target list_adapters -j "$(nproc)" >/dev/null
exec "$root/build/linux-debug/bin/list_adapters"
