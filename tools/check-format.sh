#!/usr/bin/env bash
# Checks that every tracked C++ file reads as .clang-format describes; prints what clang-format would change
# and fails when anything would. One version decides (versions differ in small ways): clang-format 19, which
# leaves a stream of string literals (a test's table rows) on one line where it fits. `tools/setup.sh --format`
# installs it.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format-19}
if ! command -v "$format" >/dev/null 2>&1; then
    ./tools/setup.sh --format
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --style=file --dry-run --Werror
