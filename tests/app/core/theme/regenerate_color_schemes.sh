#!/usr/bin/env bash
# Runs the scheme generator from a scratch copy (the source tree stays untouched) and compares
# its output with the committed table. Exit 77 (skipped) when node or npm is missing or the
# package registry cannot be reached.
#   regenerate_color_schemes.sh <tools/colors> <committed generated_color_schemes.cc>
set -euo pipefail
tool_dir=$1
committed=$2

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node and npm are needed to re-run the generator: skipped"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$tool_dir/package.json" "$tool_dir/package-lock.json" "$tool_dir/generate.mjs" "$scratch/"
if ! npm ci --prefix "$scratch" --no-audit --no-fund --ignore-scripts --loglevel=error; then
  # Offline, or the registry is down: nothing says the table is wrong.
  echo "the npm registry cannot be reached to fetch the colour library: skipped"
  exit 77
fi
node "$scratch/generate.mjs" "$scratch/generated_color_schemes.cc"
if ! diff -u "$committed" "$scratch/generated_color_schemes.cc"; then
  echo "The committed schemes differ from the generator's: run npm ci && node generate.mjs in tools/colors"
  exit 1
fi
echo "committed schemes match the reference library"
