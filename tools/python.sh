#!/usr/bin/env bash
# Runs Python 3 with the first interpreter that has mpmath.
for python in python3 /usr/bin/python3; do
  if command -v "$python" >/dev/null && "$python" -c 'import mpmath' 2>/dev/null; then
    exec "$python" "$@"
  fi
done
echo "tools/python.sh: no Python 3 with mpmath; run tools/setup.sh" >&2
exit 1
