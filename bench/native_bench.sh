# Sourced by the benches that drive the native library from C++:
# native_bench NAME [BUILD_DIR] builds bench/NAME.cpp against the libraries of
# BUILD_DIR (default build) into $out/NAME, setting root, build and out.
native_bench() {
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    build="${2:-$root/build}"
    cmake --build "$build" --target nerl_native nerl_interpreter nerl_threads nerl_memory >/dev/null
    out="$build/bench"
    mkdir -p "$out"
    g++ -std=c++20 -O2 -I"$root" "$root/bench/$1.cpp" -o "$out/$1" \
        "$build/native/libnerl_native.a" "$build/interpreter/libnerl_interpreter.a" \
        "$build/platform/threads/libnerl_threads.a" "$build/platform/memory/libnerl_memory.a" \
        -lsqlite3 -ljsoncpp -lpthread
}
