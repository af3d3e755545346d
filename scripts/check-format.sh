#!/usr/bin/env bash
# Checks that our own C++ is in the house format (.clang-format); lists what is not and fails.
#   bash scripts/check-format.sh          check only
#   bash scripts/check-format.sh --fix    rewrite the files in place
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

dirs=(source tests bench tools fuzz)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${dirs[@]}" | grep -E '\.(cpp|h|hpp|c)$')
else
  mapfile -t files < <(find "${dirs[@]}" -path '*/node_modules' -prune -o -type f \
                         \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' \) -print | sort)
fi

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format wants them"
