#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need;
# with the argument "packaging" also those that build the .deb files.
# Only what is missing is installed, so a second run costs nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3 libsqlite3-dev
  qt6-base-dev qt6-qpa-plugins libxcb1-dev
  # x11-xserver-utils for xrdb, which sets the screen's scale (Xft.dpi)
  xvfb xauth xclip xdotool x11-utils x11-xserver-utils imagemagick fonts-dejavu-core
  bsdextrautils
)
# The engine's fingerprints of statements hash with XXH3.
engine_packages=(libxxhash-dev)
# The tool's --at marker stands under a character as wide as a terminal
# shows it: the widths of utf8proc.
engine_packages+=(libutf8proc-dev)
packages+=("${engine_packages[@]}")

# The tool reads PostgreSQL's jsonlog lines (and the language server its
# messages) with simdjson.
tool_packages=(libsimdjson-dev)
packages+=("${tool_packages[@]}")

# Faces made to match Arial, Times New Roman and Courier New metric for
# metric, which the desktop program's windows are laid out with.
font_packages=(fonts-liberation)
packages+=("${font_packages[@]}")
# The Windows build and its tests: the MinGW-w64 cross compiler for
# orvalt16.dll and orvalt.exe, and Wine (64-bit only) to run them.
windows_packages=(g++-mingw-w64-x86-64 wine wine64)
packages+=("${windows_packages[@]}")
# pkg-config, which programs built against the installed library use.
install_packages=(pkgconf)
packages+=("${install_packages[@]}")
# The Debian packaging tools, only when asked for: scripts/setup.sh packaging
# (scripts/package.sh does).
packaging_packages=(debhelper dpkg-dev lintian)
if [ "${1:-}" = packaging ]; then
  packages+=("${packaging_packages[@]}")
fi
# The command-line tool's tests measure peak memory with GNU time, and hold
# a rename back with strace to kill the tool at that very moment.
cli_test_packages=(time strace)
packages+=("${cli_test_packages[@]}")

# The browser page: Debian's LLVM 19 for WebAssembly, and for its tests
# chromium driven by playwright-core from npm (below).
web_packages=(
  clang-19 lld-19 libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 libclang-rt-19-dev-wasm32
  wasi-libc chromium nodejs
)
packages+=("${web_packages[@]}")

# PostgreSQL 15 and SQLite: the extensions that run the formatter inside
# them, and the real servers that the extension and error-position tests start.
database_packages=(postgresql-15 postgresql-client-15 postgresql-server-dev-15 libsqlite3-dev sqlite3)
packages+=("${database_packages[@]}")
# The Python package orvalt (python/): its build with pybind11, its virtual
# environment, and its tests with pytest and Dask.
python_packages=(
  python3-dev python3-setuptools python3-wheel python3-pip python3-venv pybind11-dev
  python3-pytest python3-dask python3-distributed
)
packages+=("${python_packages[@]}")

# The editor surfaces of the tool: its language server reads JSON-RPC with
# simdjson into nlohmann's JSON values and the project file .orvalt.toml with
# toml++; neovim is the real editor its tests drive headless, pre-commit runs
# the repository's hooks on a throwaway repository in the tests.
editor_packages=(nlohmann-json3-dev libtomlplusplus-dev neovim pre-commit git python3-yaml)
packages+=("${editor_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# playwright-core for the page's tests, at the version tests/web/package-lock.json
# names. It drives Debian's chromium: no browser is downloaded.
web_tests="$(dirname "$0")/../tests/web"
if ! command -v npm >/dev/null; then
  # Debian's nodejs comes without npm; NodeSource's brings its own.
  [ "$(id -u)" -eq 0 ] || web_sudo=sudo
  DEBIAN_FRONTEND=noninteractive ${web_sudo:-} apt-get install -y -qq --no-install-recommends npm
fi
if [ ! -d "$web_tests/node_modules/playwright-core" ] ||
   [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  echo "setup: installing playwright-core into tests/web"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$web_tests" --no-audit --no-fund --silent
fi
# The language server's protocol tests: vscode-jsonrpc and
# vscode-languageserver-protocol at the versions tests/lsp/package-lock.json names.
lsp_tests="$(dirname "$0")/../tests/lsp"
if [ ! -d "$lsp_tests/node_modules/vscode-jsonrpc" ] ||
   [ "$lsp_tests/package-lock.json" -nt "$lsp_tests/node_modules/.package-lock.json" ]; then
  echo "setup: installing the protocol's client packages into tests/lsp"
  npm ci --prefix "$lsp_tests" --no-audit --no-fund --silent
fi
# The VS Code extension's client library and @vscode/vsce, which packages it,
# at the versions editors/vscode/package-lock.json names.
vscode_dir="$(dirname "$0")/../editors/vscode"
if [ ! -d "$vscode_dir/node_modules/@vscode/vsce" ] ||
   [ "$vscode_dir/package-lock.json" -nt "$vscode_dir/node_modules/.package-lock.json" ]; then
  echo "setup: installing the VS Code extension's npm packages into editors/vscode"
  npm ci --prefix "$vscode_dir" --no-audit --no-fund --silent
fi
