#!/usr/bin/env bash
# Compiles a file that must fail and requires the first error to hold MESSAGE, and at most
# MOST errors in all (0: any number).
# Usage: first_error.sh MESSAGE MOST COMPILER ARGUMENTS...
set -uo pipefail
message=$1 most=$2
shift 2
if output=$("$@" 2>&1); then echo "FAILED: it compiled"; exit 1; fi
first=$(grep -m1 'error:' <<<"$output")
grep -qF "$message" <<<"$first" || { echo "FAILED: the first error is: $first"; exit 1; }
count=$(grep -c 'error:' <<<"$output")
if [ "$most" -gt 0 ] && [ "$count" -gt "$most" ]; then
  echo "FAILED: $count errors:"; echo "$output"; exit 1
fi
echo "first error: $first ($count in all)"
