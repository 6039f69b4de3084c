#!/usr/bin/env bash
# Every relative link of the README and of doc/ must lead to a file or
# folder of the source tree, so that a guide moved or renamed is caught
# with the page that still points at its old place. Links to the web and
# to a heading of the same page are not followed.
#
# Usage: links.sh SOURCEDIR
set -euo pipefail
cd "$1"
faults=0 count=0
for page in README.md doc/*.md; do
  dir=$(dirname "$page")
  # The targets of [text](target) and ![text](target), a line at a time.
  while IFS= read -r target; do
    target=${target%%#*}
    case $target in
      '' | http://* | https://* | mailto:*) continue ;;
    esac
    count=$((count + 1))
    if [ ! -e "$dir/$target" ]; then
      echo "FAIL: $page links to $target, which is not there"
      faults=1
    fi
  done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')
done
[ "$count" -gt 0 ] || { echo "FAIL: no link found"; exit 1; }
[ "$faults" -eq 0 ] || exit 1
echo "$count links lead where they should"
