#!/usr/bin/env bash
# End to end: the real editor under a virtual X server is given a sparse file of 1 GB of
# zeros on its command line. No format fits its first bytes, so the raw data dialog must
# come up at once (the bound below is a few seconds, against minutes when every reader
# walked the zeros a few bytes at a time).
# Usage: open_sparse.sh SONORELL_BINARY
set -euo pipefail
editor=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

truncate -s 1G "$work/zeros.bin"
# An empty settings file: one that predates the newer options, so the classic behaviour holds.
mkdir -p "$work/config/sonorell" && : > "$work/config/sonorell/sonorell.ini"

cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
"$editor" "$work/zeros.bin" >"$work/editor.log" 2>&1 &
pid=\$!
trap 'kill \$pid 2>/dev/null; wait \$pid 2>/dev/null' EXIT
for i in \$(seq 1 300); do
  xdotool search --name '^Sonorell v2.10$' >/dev/null 2>&1 && break
  sleep 0.05
done
xdotool search --name '^Sonorell v2.10$' >/dev/null 2>&1 || { echo "no editor window"; cat "$work/editor.log"; exit 1; }
start=\$(date +%s%N)
for i in \$(seq 1 100); do
  if xdotool search --name '^Raw File Format$' >/dev/null 2>&1; then
    echo "the raw data dialog came up \$(( (\$(date +%s%N) - start) / 1000000 )) ms after the main window"
    exit 0
  fi
  sleep 0.05
done
echo "no raw data dialog within 5 seconds of the main window"
cat "$work/editor.log"
exit 1
RUN
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/run.sh"
