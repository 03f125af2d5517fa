#!/usr/bin/env bash
# Random kills of the recording program during runs of the same content, checking that every run
# is kept exactly once, with its records, its settings and its report when its Stop wrote one
# (tests/faults/kill_campaign_test.cpp; the test command runs it with 12 kills).
#   scripts/kill-campaign.sh [KILLS [SEED]]    200 kills, seed 18 unless given
# Builds the test program in build/ first (configuring build/ when it is not there).
set -euo pipefail
cd "$(dirname "$0")/.."

kills=${1:-200}
seed=${2:-18}
program=build/tests/faults/kill_campaign_test
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
fi
cmake --build build -j "${TX9_JOBS:-4}" --target kill_campaign_test live_harness
TX9_KILL_CAMPAIGN_KILLS=$kills TX9_KILL_CAMPAIGN_SEED=$seed QT_QPA_PLATFORM=offscreen "$program"
