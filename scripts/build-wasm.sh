#!/usr/bin/env bash
# Builds the WebAssembly engine with Debian's emscripten from the programs'
# sources into web/dist/, in two builds: velmor.js (the script a page starts
# as a Worker, also run by Node.js), velmor.wasm and velmor.worker.js (the
# script of the search threads); and velmor-single.js with
# velmor-single.wasm, without threads, for pages that are not cross-origin
# isolated. Beside them the npm package's entry points and declarations,
# and the repository's LICENSE in web/. Objects go to build-wasm/.
# Installs emscripten when it is missing (as root; otherwise it names the
# package).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages build-wasm.sh emscripten

# Debian's emcc runs its JavaScript helpers with the node on PATH, which needs
# Debian's node modules (acorn) when it is another node.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Emscripten takes its libraries from its cache and writes its lock (and any
# library it must build) there. The system's cache is used when it can be
# written; otherwise a cache of links to its files in build-wasm/em-cache.
if [ -z "${EM_CACHE:-}" ] && ! [ -w /usr/share/emscripten/cache ]; then
  export EM_CACHE="$PWD/build-wasm/em-cache"
  if ! [ -d "$EM_CACHE" ]; then
    mkdir -p build-wasm
    cp -rs /usr/share/emscripten/cache "$EM_CACHE"
    rm -f "$EM_CACHE/cache.lock"
  fi
fi

# compile_one OBJECTS FLAGS SOURCE: the object in OBJECTS of one of the
# programs' sources (the command-line entry included), rebuilt when it or
# any header is newer; FLAGS are the build's own (-pthread for the threaded
# build).
compile_one() {
  local objects=$1 flags=$2 source=$3 object
  object="$objects/$(echo "${source%.cpp}" | tr / _).o"
  if [ "$object" -nt "$source" ] && [ "$object" -nt scripts/build-wasm.sh ] &&
    [ -z "$(find core eval search uci tools -name '*.h' -newer "$object")" ]; then
    return 0
  fi
  echo "em++ $flags $source"
  # shellcheck disable=SC2086 # FLAGS are words
  em++ -O3 -flto -DNDEBUG -std=c++17 $flags -I. -Wall -Wextra -c "$source" -o "$object"
}
export -f compile_one
# compile_all OBJECTS FLAGS: every source into OBJECTS.
compile_all() {
  mkdir -p "$1"
  ls core/*.cpp eval/*.cpp search/*.cpp uci/*.cpp tools/*.cpp |
    xargs -P "$(build_jobs)" -I{} bash -c 'compile_one "$1" "$2" "$3"' _ "$1" "$2" {}
}
mkdir -p web/dist
compile_all build-wasm/obj -pthread
compile_all build-wasm/obj-single ""

# Options of both builds. The memory grows from 256 MB to at most 2 GB (a
# larger WebAssembly memory is not addressable by every browser's worker);
# a Hash the browser cannot give fails like any allocation and the engine
# keeps a smaller table.
common=(
  -O3 -flto
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=256MB
  -sMAXIMUM_MEMORY=2GB
  -sABORTING_MALLOC=0
  -sTOTAL_STACK=8MB
  -sEXPORTED_RUNTIME_METHODS=ccall
)

# The threaded build, for cross-origin isolated pages and Node.js. main()
# runs on a thread of its own (PROXY_TO_PTHREAD), so the worker's own thread
# stays free to take the page's messages while the engine searches.
em++ "${common[@]}" -pthread -Wno-pthreads-mem-growth -o web/dist/velmor.js build-wasm/obj/*.o \
  -sENVIRONMENT=worker,node \
  -sPROXY_TO_PTHREAD=1 \
  -sPTHREAD_POOL_SIZE=2 \
  -sPTHREAD_POOL_SIZE_STRICT=0 \
  -sDEFAULT_PTHREAD_STACK_SIZE=8MB \
  -sEXPORTED_FUNCTIONS=_main,_velmor_post_line,_velmor_close_input \
  --pre-js web/src/pre.js

# The single-threaded build, for pages without cross-origin isolation (no
# SharedArrayBuffer): Asyncify lets the input poll (uci/web_input.cpp) give
# the worker's event loop a turn in the middle of a search and resume it.
# Only calls that can reach that poll are instrumented: the direct ones,
# which Asyncify finds, and those of go perft's walk (tools/perft_walk.cpp),
# which asks through a function pointer whether to end. The saved stack of
# a search 128 plies deep fits in ASYNCIFY_STACK_SIZE.
echo 'var VELMOR_SINGLE = true;' > build-wasm/single.js
em++ "${common[@]}" -o web/dist/velmor-single.js build-wasm/obj-single/*.o \
  -sENVIRONMENT=worker \
  -sASYNCIFY=1 \
  -sASYNCIFY_IGNORE_INDIRECT=1 \
  -sASYNCIFY_ADD='["*count_leaves*","*WalkCode*","*walk_node*","*walk_last_two_plies*","*enter_board*"]' \
  -sASYNCIFY_STACK_SIZE=1048576 \
  -sEXPORTED_FUNCTIONS=_main \
  --pre-js build-wasm/single.js --pre-js web/src/pre.js

# The package's entry points beside the engines, the licence beside its
# package.json; dist/ is CommonJS for Node.js (the engine scripts are
# classic scripts), the browser entry an ES module by its extension.
cp web/src/index.mjs web/src/index.d.ts web/src/node.cjs web/src/node.mjs web/src/node.d.ts \
  web/src/protocol.d.ts web/dist/
echo '{ "type": "commonjs" }' > web/dist/package.json
cp LICENSE web/LICENSE
ls -l web/dist/velmor.js web/dist/velmor.wasm web/dist/velmor.worker.js \
  web/dist/velmor-single.js web/dist/velmor-single.wasm
