#!/usr/bin/env bash
# Runs a plotting script of bench/ensemble with the first Python 3 that has Matplotlib (Debian's
# python3-matplotlib). Usage: bash bench/ensemble/plot.sh SCRIPT ARGUMENTS...
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import matplotlib' 2>/dev/null; then
    exec "$python" "$@"
  fi
done
echo "plot.sh: no Python 3 with matplotlib for the plot (apt-get install python3-matplotlib)" >&2
exit 1
