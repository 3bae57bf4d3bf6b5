#!/usr/bin/env bash
# Runs a Windows program under Debian's Wine in a prefix of the build tree
# (never the user's home): wine-run.sh PREFIX PROGRAM [ARGS...]. The prefix
# is made once, under a lock, by the first caller that finds it missing, so
# that tests started in parallel share one prefix. Without a program it only
# makes the prefix.
set -euo pipefail
if (($# == 0)) || [[ -z $1 ]]; then
  echo "usage: wine-run.sh PREFIX [PROGRAM [ARGS...]] (PREFIX: the Wine prefix, e.g. build/windows-x64/wineprefix)" >&2
  exit 2
fi
prefix=$(realpath -m -- "$1")
shift
wine=/usr/lib/wine/wine64
export WINEPREFIX=$prefix
# Wine's own messages are off; VELLOX_WINEDEBUG turns channels on (a test
# that reads the loader's err+module lines).
export WINEDEBUG=${VELLOX_WINEDEBUG:--all}
# No Mono or Gecko installer prompts: the tests are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $prefix/.vellox-ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -f $prefix/.vellox-ready ]]; then
    rm -rf "$prefix"
    "$wine" wineboot -i >/dev/null 2>&1 || true
    # wineboot returns before the prefix is settled; the server's exit says it is.
    "${wine%wine64}wineserver64" -w || true
    [[ -f $prefix/system.reg ]] || { echo "wine-run.sh: cannot create the Wine prefix $prefix" >&2; exit 1; }
    touch "$prefix/.vellox-ready"
  fi
  flock -u 9
  exec 9>&-
fi
(($# > 0)) || exit 0
exec "$wine" "$@"
