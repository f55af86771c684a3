#!/usr/bin/env bash
# Builds the WebAssembly engine with Debian's emscripten from the programs'
# sources into web/dist/: velmor.js (the script a page starts as a Worker),
# velmor.wasm and velmor.worker.js (the script of the search threads).
# Objects go to build-wasm/. Installs emscripten when it is missing (as root;
# otherwise it names the package).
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

objects=build-wasm/obj
mkdir -p "$objects" web/dist
# compile_one SOURCE: the object of one of the programs' sources (the
# command-line entry included), rebuilt when it or any header is newer;
# -pthread for the search threads.
compile_one() {
  local source=$1 object
  object="build-wasm/obj/$(echo "${source%.cpp}" | tr / _).o"
  if [ "$object" -nt "$source" ] && [ "$object" -nt scripts/build-wasm.sh ] &&
    [ -z "$(find core eval search uci tools -name '*.h' -newer "$object")" ]; then
    return 0
  fi
  echo "em++ $source"
  em++ -O3 -flto -DNDEBUG -std=c++17 -pthread -I. -Wall -Wextra -c "$source" -o "$object"
}
export -f compile_one
ls core/*.cpp eval/*.cpp search/*.cpp uci/*.cpp tools/*.cpp |
  xargs -P "$(build_jobs)" -I{} bash -c 'compile_one "$1"' _ {}

# main() runs on a thread of its own (PROXY_TO_PTHREAD), so the worker's own
# thread stays free to take the page's messages while the engine searches.
# The table's memory comes from a growable heap; a Hash the browser cannot
# give fails like any allocation and the engine keeps a smaller table.
em++ -O3 -flto -pthread -Wno-pthreads-mem-growth -o web/dist/velmor.js "$objects"/*.o \
  -sENVIRONMENT=worker \
  -sPROXY_TO_PTHREAD=1 \
  -sEXIT_RUNTIME=0 \
  -sPTHREAD_POOL_SIZE=2 \
  -sPTHREAD_POOL_SIZE_STRICT=0 \
  -sALLOW_MEMORY_GROWTH=1 \
  -sINITIAL_MEMORY=256MB \
  -sMAXIMUM_MEMORY=2GB \
  -sABORTING_MALLOC=0 \
  -sTOTAL_STACK=8MB \
  -sDEFAULT_PTHREAD_STACK_SIZE=8MB \
  -sEXPORTED_FUNCTIONS=_main,_velmor_post_line \
  -sEXPORTED_RUNTIME_METHODS=ccall \
  --pre-js web/src/pre.js
ls -l web/dist/velmor.js web/dist/velmor.wasm web/dist/velmor.worker.js
