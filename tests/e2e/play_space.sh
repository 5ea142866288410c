#!/usr/bin/env bash
# End to end: the real editor under a virtual X server opens a sound, Space is pressed in
# its window, and the bytes that reach SDL's disk device must be the sound's own.
# Usage: play_space.sh SONORELL_BINARY
set -euo pipefail
editor=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# 4000 frames of 8-bit mono that are never silence (128), so that the silence the device
# plays before and after is told apart.
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%c", 1 + (i * 37) % 120 }' > "$work/data.raw"
sox -t raw -e unsigned-integer -b 8 -c 1 -r 8000 "$work/data.raw" "$work/sound.wav"

# An empty settings file: one that predates the newer options, so the classic behaviour holds.
mkdir -p "$work/config/sonorell" && : > "$work/config/sonorell/sonorell.ini"

cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
export XDG_CONFIG_HOME="$work/config"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIODELAY=1
"$editor" "$work/sound.wav" >"$work/editor.log" 2>&1 &
pid=\$!
for i in \$(seq 1 100); do
  wid=\$(xdotool search --name '^Sonorell v2.10$' 2>/dev/null | head -1 || true)
  [[ -n \$wid ]] && break
  sleep 0.1
done
[[ -n \$wid ]] || { echo "no editor window"; cat "$work/editor.log"; kill \$pid 2>/dev/null; exit 1; }
sleep 0.5
xdotool windowfocus \$wid
sleep 0.3
xdotool key space
sleep 2
kill \$pid
wait \$pid 2>/dev/null || true
RUN
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/run.sh"

[[ -s $work/out.raw ]] || { echo "nothing reached the device"; cat "$work/editor.log"; exit 1; }
# The first byte that is not silence, then the data byte for byte, then only silence.
first=$(od -An -v -tu1 "$work/out.raw" | awk '{ for (i = 1; i <= NF; i++) { if (!found && $i != 128) { print n + 0; found = 1 } n++ } }')
[[ -n $first ]] || { echo "only silence reached the device"; exit 1; }
cmp -n 4000 "$work/data.raw" <(tail -c +$((first + 1)) "$work/out.raw") || { echo "the played bytes differ"; exit 1; }
rest=$(tail -c +$((first + 4001)) "$work/out.raw" | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) if ($i != 128) n++ } END { print n + 0 }')
[[ $rest -eq 0 ]] || { echo "$rest bytes after the sound are not silence"; exit 1; }
echo "played: 4000 frames, byte for byte, after $first bytes of silence"
