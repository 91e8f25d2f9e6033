#!/usr/bin/env bash
# Replays a harness's seed corpus, then fuzzes it for a few seconds.
# usage: smoke.sh HARNESS CORPUS WORKDIR SECONDS
set -euo pipefail
harness=$1 corpus=$2 work=$3 seconds=$4
mkdir -p "$work/new" "$work/artifacts"
[ -d "$corpus" ] || { echo "no seed corpus at $corpus" >&2; exit 1; }
# libFuzzer runs every seed first, then mutates; new inputs go to the work folder.
"$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/new" "$corpus"
