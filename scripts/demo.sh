#!/usr/bin/env bash
# The program's main job on the embedded SQLite default: installs what is
# missing, builds, and runs the demo profile of examples/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ -x "$root/examples/demo/run-demo.sh" ]; then
  exec "$root/examples/demo/run-demo.sh"
fi
echo "Built. The console runner koldar-run and its demo are not there yet."
