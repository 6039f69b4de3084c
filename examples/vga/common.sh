# shellcheck shell=bash
# What the VGA flow's scripts share: how they fail, where they find the
# tools, how a hint names a script, and the flow's command that a hint
# hands the user. Sourced by flow.sh, swap.sh and flash.sh, each of which
# sets here, the folder of the scripts, first.

# fail WORDS...: the run's end, with its reason.
fail() {
  echo "Error: $*"
  exit 1
}

# tool VARIABLE NAME: the path of our tool NAME, in VARIABLE: from the
# folder PIXROM_BIN names, or else from the PATH. The steps run in other
# folders, so the path is absolute.
tool() {
  local path bin
  if [ -n "${PIXROM_BIN:-}" ]; then
    bin=$(cd "$PIXROM_BIN" 2>/dev/null && pwd) ||
      fail "PIXROM_BIN no es una carpeta: $PIXROM_BIN"
    path=$bin/$2
    [ -f "$path" ] && [ -x "$path" ] ||
      fail "no hay $2 en la carpeta de PIXROM_BIN ($bin)"
  else
    path=$(command -v "$2") ||
      fail "$2 no esta en el PATH (o nombra su carpeta con PIXROM_BIN)"
  fi
  printf -v "$1" %s "$path"
}

# programs NAME...: each of the other programs a run needs on the PATH,
# all checked before its first step.
programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || fail "$program no esta en el PATH"
  done
}

# scriptname SCRIPT COMMAND: how a hint names the script SCRIPT beside
# this one: COMMAND, the name the package puts on the PATH, when that is
# this very script, so that the hint works when pasted as it is; the
# script's own path otherwise.
scriptname() {
  local found
  # shellcheck disable=SC2154 # here is the sourcing script's
  found=$(command -v "$2" 2>/dev/null) &&
    [ "$(realpath "$found" 2>/dev/null)" = "$here/$1" ] && {
    echo "$2"
    return
  }
  printf '%q\n' "$here/$1"
}

# again WORD...: the flow's command with those words, quoted for the
# shell, for a hint the user can paste.
again() {
  local word
  printf '%s' "$(scriptname flow.sh pixrom-vga)"
  for word in "$@"; do printf ' %q' "$word"; done
  echo
}

# keyof FILE KEY: the value of KEY in FILE's key=value lines.
keyof() {
  sed -n "s/^$2=//p" "$1"
}

# wrong WORDS...: a wrong command line: what was wrong, then the usage,
# which the sourcing script defines.
wrong() {
  echo "Error: $*"
  usage
}

# once OPTION: OPTION, one that takes a value, given for the first time;
# the options seen so far are in the array given.
once() {
  local seen
  for seen in "${given[@]}"; do
    [ "$seen" != "$1" ] || wrong "$1 se da dos veces"
  done
  given+=("$1")
}

now() { echo "${EPOCHREALTIME/,/.}"; }
# since START: the seconds from START to now, to the tenth.
since() {
  awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'
}

# errors LOG: a failed tool's error lines, or the end of its output when
# it marks none.
errors() {
  local marked='^(ERROR|Error|error)|[: ](error|Error):'
  if grep -q -E "$marked" "$1"; then
    grep -E -A3 "$marked" "$1" | head -n 20
  else
    tail -n 20 "$1"
  fi
}

# keeplog NAME: a failed step's whole log kept beside the result folder
# (folder), which the failed run leaves as it was, as FOLDER.NAME.log;
# the line that names it.
keeplog() {
  if cp "$1.log" "$folder.$1.log" 2>/dev/null; then
    echo "El registro entero del paso $1: $folder.$1.log"
  else
    echo "Error: no se puede guardar el registro del paso $1 en $folder.$1.log"
  fi
}

# The seconds each step took, by the step's name.
declare -A took=()
# step NAME COMMAND...: one line as it starts, its time when it ends (also
# in took[NAME]); when it fails, its tool's own words, its log kept and
# status 1. The output goes to NAME.log.
step() {
  local name=$1 start
  shift
  echo "Paso: $name"
  start=$(now)
  if ! "$@" >"$name.log" 2>&1; then
    echo "Error en el paso $name:"
    errors "$name.log"
    keeplog "$name"
    exit 1
  fi
  took[$name]=$(since "$start")
  echo "  ${took[$name]} s"
}

# workfolder OUT: a fresh folder beside OUT, where the steps work, as
# work (and folder, OUT's absolute name), removed if the run fails. It
# takes OUT's place only at the end (putinplace): a failed run leaves the
# previous result as it was, and makes no folder, not even OUT's parent.
workfolder() {
  local parent
  parent=$(dirname "$1")
  [ -d "$parent" ] ||
    fail "no existe la carpeta $parent, donde iria el resultado $1"
  folder=$(cd "$parent" && pwd)/$(basename "$1")
  work=$(mktemp -d "$folder.trabajo.XXXXXX" 2>&1) ||
    fail "no se puede crear la carpeta de trabajo junto a $1: ${work##*: }"
  trap 'rm -rf "$work"' EXIT
  # mktemp makes the folder for its owner alone; the result is a folder
  # like any other the user makes.
  chmod "$(printf %o $((0777 & ~8#$(umask))))" "$work" ||
    fail "no se pueden dar a $work los permisos de la umask"
}

# putinplace STEP...: the work folder as the result folder, the earlier
# one set aside until the new one is in; a failed run's logs of the STEPs
# speak of a result that this one replaces, and go.
putinplace() {
  local name
  [ ! -e "$folder" ] || mv "$folder" "$work.antes" ||
    fail "no se puede apartar el resultado anterior $folder"
  mv "$work" "$folder" || {
    [ ! -e "$work.antes" ] || mv "$work.antes" "$folder"
    fail "no se puede poner el resultado en $folder"
  }
  rm -rf "$work.antes"
  trap - EXIT
  for name in "$@"; do rm -f "$folder.$name.log"; done
}
