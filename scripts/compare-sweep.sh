#!/usr/bin/env bash
# tx9 compare judged on simulated groups of runs: per comparison a random bench, two groups of
# runs with a real bench's run-to-run scatter (tx9 sim -> tx9 replay), tx9 compare --json over
# them, against the set-ups' true difference. Kinds: motors whose Kv differ by 3 %, whose
# resistance differs by 10 %, identical set-ups. Options: --comparisons N, --runs N, --seed S,
# --truth-runs N, --kinds LIST, --scatter F, --jobs J, --keep DIR, --markdown (see --help). tx9
# is taken from $TX9, else $TX9_BUILD/tools/tx9, else build/tools/tx9.
set -euo pipefail
exec python3 "$(dirname "$0")/compare_sweep.py" "$@"
