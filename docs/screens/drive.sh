# helpers for driving the client under Xvfb
export DISPLAY=${DISPLAY:-:91}
shot() { import -window root "/work/shots/png/$1.png"; }
win() { xdotool search --sync --onlyvisible --name "$1" | head -1; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }
typ() { xdotool type --delay 30 "$1"; sleep 0.3; }
titles() { for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do echo "$w $(xdotool getwindowname $w)"; done; }
start_client() { (cd /work/shots/$1 && ./VantaLedo > ../$1.log 2>&1 &); sleep 3; }
login() { xdotool mousemove 670 384 click 1; typ demo; key Tab; typ demo123; key Return; sleep 5; }
sale() { xdotool mousemove 410 120 click 1; typ 6901230000034; key Return; sleep 0.5; typ 6901230000041; key Return; sleep 0.5;
  xdotool mousemove 160 270 click 1; typ 杭州; sleep 1.5; key F8; sleep 1;
  for y in 328 357 526; do xdotool mousemove 173 $y click 1; sleep 0.6; key Down; key Down; key Return; done; }
stop_client() { for p in $(pgrep -x VantaLedo); do [ "$(readlink /proc/$p/cwd)" = /work/shots/$1 ] && kill -9 $p; done; sleep 1; }
