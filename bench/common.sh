# What the whole-process figures share; sourced by scripts/bench.sh and by
# the scripts in bench/viewer and bench/monitor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Every program sees the same terminal and locale, and none of the user's
# settings for the programs compared.
export TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LESS LESSOPEN LESSCLOSE TMUX VELKAR_MONITOR ESCDELAY NO_COLOR

# Keys as an xterm sends them.
key_page_down=$'\e[6~'
key_f10=$'\e[21~'

# The program an anchor needs, installed from Debian when missing: the
# package of that name, or the one named second (ripgrep for rg).
need() {
  command -v "$1" >/dev/null || need_package "${2:-$1}"
}
need_package() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$1"
}

# The text of a section of a help source as the viewer shows it: its heading
# (the title after the bar, else the name), then its lines without the marks
# of links and accents, its escapes undone, and without the fences of
# verbatim blocks.
section_text() {
  awk -v want="$1" '
    function unmark(s,   out, i, c) {
      out = ""
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\\" && i < length(s)) {
          c = substr(s, ++i, 1)
          if (c != "&") out = out c
        } else if (c !~ /[][{}]/) out = out c
      }
      return out
    }
    /^```$/ { if (inside) verbatim = !verbatim; next }
    /^#/ && !verbatim {
      if (inside) exit
      name = $0; sub(/^# */, "", name); sub(/ *\|.*/, "", name)
      if (toupper(name) != toupper(want)) next
      inside = 1; title = $0
      if (title ~ /\|/) sub(/^[^|]*\| */, "", title); else title = name
      print title; next
    }
    inside { print verbatim ? $0 : unmark($0) }
  ' "$2"
}

# A figure's script is called as SCRIPT BUILD_DIR SAMPLES_DIR, after
# scripts/bench.sh has built BUILD_DIR, and writes its samples, one line per
# measurement, into SAMPLES_DIR, where bench/report.py reads them.
figure_setup() {
  build="$(cd "${1:?build folder}" && pwd)"
  samples="${2:?samples folder}"
  mkdir -p "$samples"
  velkar="$build/bin/velkar"
  export VELKAR_HOME="$build/bin"  # the bundled help, built beside it
  tools="$build/bench/pty"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
}

# The order of the programs in a round: each goes first in turn, so that
# none always runs on a machine another has just warmed (or tired).
in_turns() {
  local round=$1
  shift
  local programs=("$@") n=$# i
  for ((i = 0; i < n; i++)); do echo -n "${programs[(i + round + 1) % n]} "; done
  echo
}

# BENCH_BEFORE: an earlier build folder (built as scripts/bench.sh builds),
# whose velkar and velkar-hc the parts that compare a change run in the same
# rounds, as velkar-before and velkar-hc-before.
before=${BENCH_BEFORE:-}

# The man pages of the sections given that man's search path holds, one path
# a line: the pages themselves, not the links to them.
man_pages() {
  local folder s
  man -w | tr : '\n' | while read -r folder; do
    for s in "$@"; do
      [ -d "$folder/man$s" ] && find "$folder/man$s" -maxdepth 1 -type f -name "*.$s*"
    done
  done
}

# Paired rounds of searches: in each of ROUNDS rounds, every program (the
# function run_PROGRAM, given the text) for every text of the array named
# TEXTS, the programs in turns; one line a run into OUT: ROUND PROGRAM
# SECONDS LINES TEXT, the lines it wrote counted.
#   timed_searches OUT ROUNDS TEXTS PROGRAM...
timed_searches() {
  local out=$1 rounds=$2 round text program start end lines
  local -n searched_texts=$3
  shift 3
  : >"$out"
  for round in $(seq "$rounds"); do
    for text in "${searched_texts[@]}"; do
      for program in $(in_turns "$round" "$@"); do
        start=$EPOCHREALTIME
        lines=$("run_$program" "$text" | wc -l || true)
        end=$EPOCHREALTIME
        echo "$round $program $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $lines $text" >>"$out"
      done
    done
  done
}
