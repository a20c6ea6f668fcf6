#!/bin/sh
# Builds the URI fuzzer with clang (libFuzzer + AddressSanitizer) and runs it.
#   fuzz/run.sh [seconds]     default 60
# Findings go to fuzz/findings/, new inputs to a scratch corpus beside the
# build; the seed corpus in fuzz/corpus/ is only read.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
build=${TESSEL_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_FUZZ=ON >/dev/null
cmake --build "$build" --target xds_uri_fuzz

mkdir -p "$build/corpus" "$here/findings"
exec "$build/xds_uri_fuzz" -max_total_time="$seconds" -max_len=20000 \
     -artifact_prefix="$here/findings/" -print_final_stats=1 \
     "$build/corpus" "$here/corpus"
