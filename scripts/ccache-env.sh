# Sourced by the build scripts: lets ccache reuse objects between clones of the repository at
# different paths (paths are hashed relative to the repository root, not the clone's place).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
