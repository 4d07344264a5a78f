# One line that shows a long step's progress on a terminal, rewritten in place; sourced by
# scripts/demo and scripts/test, not run. Each function takes the terminal's width (COLS, from
# progress_init): with COLS 0 (the output is no terminal: piped, or in CI) they show nothing,
# so a script's output stays as it is.

# Sets progress_cols to the width of the terminal that standard output is, or 0 when it is
# none (not called as $(...), whose output is never a terminal).
progress_init() {
  progress_cols=0
  if [ -t 1 ]; then progress_cols=$(tput cols 2>/dev/null || echo 80); fi
}

# progress_show COLS TEXT: TEXT in place of the line (cut to the width).
progress_show() {
  if [ "$1" -gt 0 ]; then printf '\r\033[K%s' "${2:0:$(($1 - 1))}"; fi
}

# progress_clear COLS: empties the line, before other output follows.
progress_clear() {
  if [ "$1" -gt 0 ]; then printf '\r\033[K'; fi
}

# progress_build COLS PREFIX [FIRST]: reads a build's output and shows each of its steps
# ("[n/N] ..."; not the build's own check of its files) after PREFIX. At the first step it
# writes the line FIRST, when given (also when COLS is 0).
progress_build() {
  local cols=$1 prefix=$2 first=${3:-} said=0 line
  while IFS= read -r line; do
    case $line in
      \[*/*\]\ Re-checking\ globbed* | \[*/*\]\ Re-running\ CMake*) continue ;;
      \[*/*\]*) ;;
      *) continue ;;
    esac
    if [ "$said" = 0 ] && [ -n "$first" ]; then echo "$first"; fi
    said=1
    progress_show "$cols" "$prefix$line"
  done
  if [ "$said" = 1 ]; then progress_clear "$cols"; fi
}

# progress_ctest COLS WHAT: reads a ctest run's output and shows WHAT with how many of its tests
# are done, of how many, and how many of them failed so far.
progress_ctest() {
  local cols=$1 what=$2 finished=0 total=? failed=0 line
  local result='^ *([0-9]+)/([0-9]+) Test +#[0-9]+: '
  progress_show "$cols" "$what: starting"
  while IFS= read -r line; do
    [[ $line =~ $result ]] || continue
    finished=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    [[ $line =~ \ Passed\ +[0-9.]+\ sec$ ]] || failed=$((failed + 1))
    progress_show "$cols" "$what: $finished/$total done, $failed failed"
  done
  progress_clear "$cols"
}
