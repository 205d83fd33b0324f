#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#
#   fuzz/run.sh run BUILD SECONDS [TARGET...]  each target for SECONDS, two at a
#                                              time, at the lowest priority; new
#                                              inputs go to fuzz/corpus/TARGET,
#                                              crashes to fuzz/crashes/TARGET
#   fuzz/run.sh minimise BUILD [TARGET...]     shrinks each corpus to the inputs
#                                              that keep its coverage
set -euo pipefail
cd "$(dirname "$0")/.."

targets_all=(decoder loader text_file key_script environment names dos viewer png_io pixbuf)
mode=${1:?usage: fuzz/run.sh run|minimise BUILD [SECONDS] [TARGET...]}
build=${2:?build directory}
shift 2
seconds=60
if [ "$mode" = run ]; then
  seconds=${1:?seconds}
  shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${targets_all[@]}")

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPC_FUZZ=ON -DPC_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

dictionary() {
  case "$1" in
    names | dos) echo "-dict=fuzz/dict/dos_paths.dict" ;;
    key_script | viewer) echo "-dict=fuzz/dict/key_names.dict" ;;
    png_io) echo "-dict=fuzz/dict/png.dict" ;;
    pixbuf) echo "-dict=fuzz/dict/type_words.dict" ;;
  esac
}

mkdir -p "$build/fuzz/logs"
case "$mode" in
  run)
    for t in "${targets[@]}"; do
      mkdir -p "fuzz/corpus/$t" "fuzz/crashes/$t"
      echo "$t"
    done | xargs -P 2 -I{} sh -c '
      t={}
      nice -n 19 "$0/fuzz/fuzz_$t" -max_total_time="$1" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="fuzz/crashes/$t/" $(case $t in names|dos) echo -dict=fuzz/dict/dos_paths.dict;;
        key_script|viewer) echo -dict=fuzz/dict/key_names.dict;;
        png_io) echo -dict=fuzz/dict/png.dict;;
        pixbuf) echo -dict=fuzz/dict/type_words.dict;; esac) \
        "fuzz/corpus/$t" >"$0/fuzz/logs/$t.log" 2>&1 || true' "$build" "$seconds"
    for t in "${targets[@]}"; do
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/logs/$t.log" | tail -1)
      crashes=$(find "fuzz/crashes/$t" -type f | wc -l)
      printf '%-12s runs %-10s crash files %s  (log %s)\n' "$t" "${runs:-?}" "$crashes" "$build/fuzz/logs/$t.log"
    done
    ;;
  minimise)
    for t in "${targets[@]}"; do
      merged=$(mktemp -d)
      # shellcheck disable=SC2046
      "$build/fuzz/fuzz_$t" -merge=1 -timeout=30 $(dictionary "$t") "$merged" "fuzz/corpus/$t" \
        >"$build/fuzz/logs/$t.merge.log" 2>&1
      rm -rf "fuzz/corpus/$t"
      mv "$merged" "fuzz/corpus/$t"
      chmod 755 "fuzz/corpus/$t"
      echo "$t: $(find "fuzz/corpus/$t" -type f | wc -l) inputs, $(du -sh "fuzz/corpus/$t" | cut -f1)"
    done
    ;;
  *)
    echo "fuzz/run.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
