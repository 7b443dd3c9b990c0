# Sourced by the build scripts after install-deps.sh: compiles through ccache
# when it is there. The stages of one test run build the same engine sources
# with the same flags more than once (the normal and the Qt-free build), and a
# machine that runs the tests again keeps its cache, so both are faster; a
# cold cache costs only ccache's own bookkeeping.
#
# Paths are hashed relative to the checkout, so a second clone of the project
# in another folder hits the same cache entries.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
