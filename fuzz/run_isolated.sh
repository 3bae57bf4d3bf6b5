#!/bin/sh
# Runs a harness with a /dev/shm of its own where the system allows it
# (unshare), so that the library's machine-wide list mutexes are its own:
# other processes holding them can neither stall it nor be stalled by it.
# Elsewhere the harness runs as it is.  run_isolated.sh PROGRAM [ARGS...]
for flags in -rm -m; do
  if unshare "$flags" true 2>/dev/null; then
    exec unshare "$flags" sh -c 'mount -t tmpfs tmpfs /dev/shm && exec "$@"' run_isolated "$@"
  fi
done
exec "$@"
