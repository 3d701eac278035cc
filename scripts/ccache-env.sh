# Sourced by the build scripts: lets ccache reuse objects between clones of the repository at
# different paths (paths are hashed relative to the repository root, not the clone's place).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Precompiled headers: ccache reuses an object compiled against one only when it may ignore the
# header's time stamps and the macros it was built with (the header's own hash still counts).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
