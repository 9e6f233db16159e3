#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, then builds this consumer
# against it twice, through the CMake package and through pkg-config, and
# runs both on an .xlsx.
# Usage: run.sh BUILD_DIR INPUT.xlsx
set -euo pipefail
build=$(cd "$1" && pwd)
input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/corvanite/Corvanite.Workbook.h"

# CXX, PKG_CONFIG and CORVANITE_TOOLCHAIN_FILE select a cross build's tools.
cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix" \
  ${CORVANITE_TOOLCHAIN_FILE:+-DCMAKE_TOOLCHAIN_FILE="$CORVANITE_TOOLCHAIN_FILE"} >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer" "$input" "$work/out-cmake.xlsx" | tee "$work/cmake.txt"

pkgconfig=${PKG_CONFIG:-pkg-config}
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name corvanite-core.pc)")
# shellcheck disable=SC2046
${CXX:-c++} -std=c++20 -O1 "$here/main.cpp" -o "$work/consumer-pc" $($pkgconfig --cflags --libs corvanite-core) \
  -Wl,-rpath,"$($pkgconfig --variable=libdir corvanite-core)"
"$work/consumer-pc" "$input" "$work/out-pc.xlsx" | tee "$work/pc.txt"

cmp "$work/cmake.txt" "$work/pc.txt"
test -s "$work/out-cmake.xlsx"
echo "consumer: CMake package and pkg-config builds agree"
