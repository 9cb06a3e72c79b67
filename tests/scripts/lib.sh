# Shared helpers for the scripted tests. Source it; $BUILD must be set.

# install_testkit_package ROOT PACKAGE CLASSES_JSON
# Installs a test-kit agent package into the package root ROOT.
install_testkit_package() {
  local root=$1 package=$2 classes=$3
  mkdir -p "$root/$package"
  cp "$BUILD/tests/velta_testkit.so" "$root/$package/$package.so"
  printf '{"classes": %s}' "$classes" > "$root/$package/testkit.json"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}
