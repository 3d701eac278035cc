# Sourced by the build scripts: lets ccache reuse objects between clones of the repository at
# different paths (paths are hashed relative to the repository root, not the clone's place).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The targets share precompiled headers; ccache caches such compiles only when told that the
# header's macros and time stamps do not change the result.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
