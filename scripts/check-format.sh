#!/usr/bin/env bash
# Checks every hand-written C++ file of the project against the root .clang-format with
# Debian 12's clang-format 14 (other versions lay some constructs out differently).
# The third-party codec sources keep their own layout. Exits non-zero and lists the
# files that differ; `scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
format=clang-format-14
command -v "$format" >/dev/null || { echo "check-format: $format is not installed (scripts/setup.sh)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^third_party/')
if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
differ=()
for file in "${files[@]}"; do
    "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done
if [ ${#differ[@]} -gt 0 ]; then
    echo "check-format: ${#differ[@]} of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix):"
    printf '  %s\n' "${differ[@]}"
    exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
