# Sourced by the start-up benchmarks with their own arguments: sets `top`,
# the source root, and `build`, the build folder: the first argument when
# there is one, else build/release, configured with the benchmark programs
# by the release preset.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ $# -ge 1 ]; then
    build=$1
else
    build=$top/build/release
    (cd "$top" && cmake --preset release -DHL_BENCH=ON >/dev/null)
fi
