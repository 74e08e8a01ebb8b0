# Sourced by CI's scripts, from the top of a checkout: what they share.

fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

version=$(<VERSION)
host_arch=$(dpkg --print-architecture)
host_processor=$(g++ -dumpmachine | cut -d- -f1)

# Makes the packages and the source archive in the build directory of the
# package preset given, as BUILDING.md makes them.
make_packages() {
  cmake --preset "$1" && cmake --build --preset "$1" &&
    (cd "build-$1" && cpack -G DEB && cpack -G TGZ) &&
    cmake --build --preset "$1" --target package_source
}

# What make_packages makes, for each architecture, under the build directory.
source_archive=longdate-$version.tar.gz
host_packages=("longdate_$version-1_$host_arch.deb" "longdate-$version-Linux-$host_processor.tar.gz"
               "$source_archive")
aarch64_packages=("longdate_$version-1_arm64.deb" "longdate-$version-Linux-aarch64.tar.gz"
                  "$source_archive")

# The sh block under the README's heading given, such as "Test", as the
# README shows it.
readme_block() {
  awk -v heading="## $1" '
    $0 == heading { under = 1; next }
    under && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside
  ' README.md
}

# The last ctest run, whose output is in the file given, skipped no test:
# by ctest's own count, and by the skip log of the build directory given.
# The reason CI fails comes last, below the list.
no_skips() {
  local dir=$1 output=$2
  local log=$dir/tests/skipped.log
  if [[ -s $log ]]; then
    cat "$log" >&2
    fail "$(wc -l <"$log") tests were skipped, as listed above, and CI allows none"
  fi
  local not_run
  not_run=$(sed -n '/^The following tests did not run:$/,/^$/p' "$output")
  [[ -z $not_run ]] || fail "$not_run"$'\n'"ctest did not run the tests listed above, and CI allows none"
}

# Runs the ctest command given after the build directory, and checks that
# it skipped no test there.
ctest_without_skips() {
  local dir=$1
  shift
  local output
  output=$(mktemp)
  "$@" | tee "$output"
  no_skips "$dir" "$output"
  rm -f "$output"
}
