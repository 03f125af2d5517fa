#!/usr/bin/env bash
# The analysis judged on random simulated benches: tx9 sim -> tx9 replay -> tx9 analyse on each,
# one row a bench and a summary against the accuracy targets. Options: --benches N, --seed S,
# --scenarios K, --jobs J, --keep DIR, --markdown, --commands (see --help). tx9 is taken from
# $TX9, else $TX9_BUILD/tools/tx9, else build/tools/tx9.
set -euo pipefail
exec python3 "$(dirname "$0")/analysis_sweep.py" "$@"
