# Shared libraries a program carries in lib/ beside itself (found through its $ORIGIN/lib run
# path), with the licence pieces `disktool release` and the kit's LICENSES/ list for them: each
# library's Debian package, its version and its source package's, and its copyright file.
# Sourced by scripts/engines.sh and scripts/release.sh.

LIBRARY_DIR=/usr/lib/x86_64-linux-gnu

# debian_package FILE: the Debian package that installed FILE (or the file it links to). With
# /usr merged, dpkg may know a library under /lib rather than /usr/lib.
debian_package() {
  local real candidate
  real=$(realpath "$1")
  for candidate in "$real" "$1" "${real/#\/usr\/lib\//\/lib\/}" "${real/#\/lib\//\/usr\/lib\/}"; do
    dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
  done
  echo "carried: no Debian package installed $1" >&2
  return 1
}

# debian_version PACKAGE: "VERSION (source package SOURCE SOURCE_VERSION)".
debian_version() {
  dpkg-query -W -f '${Version} (source package ${source:Package} ${source:Version})' "$1"
}

# copyright_of PACKAGE LICENCES_DIR FILE: the package's copyright file as LICENCES_DIR/FILE; prints
# where it came from.
copyright_of() {
  local from=/usr/share/doc/$1/copyright
  [ -f "$from" ] || { echo "carried: no licence for $1: $from is missing" >&2; return 1; }
  cp "$from" "$2/$3"
  echo "$from"
}

# carry_libraries LIB_DIR LICENCES_DIR PIECES LIBRARY...: each LIBRARY (a file name in the
# machine's library folder) copied into LIB_DIR with mode 644, its copyright file into
# LICENCES_DIR as PACKAGE.txt, and a line "PACKAGE.txt | lib/LIBRARY, from Debian's PACKAGE
# VERSION (source package ...) | /usr/share/doc/PACKAGE/copyright" appended to PIECES.
# libopenmpt0's licence is a piece of its own (libopenmpt_piece): its library is copied only.
carry_libraries() {
  local lib_dir=$1 licences=$2 pieces=$3 lib package from
  shift 3
  mkdir -p "$lib_dir" "$licences"
  for lib in "$@"; do
    cp -L "$LIBRARY_DIR/$lib" "$lib_dir/$lib"
    chmod 644 "$lib_dir/$lib"
    package=$(debian_package "$LIBRARY_DIR/$lib") || return 1
    [ "$package" != libopenmpt0 ] || continue
    from=$(copyright_of "$package" "$licences" "$package.txt") || return 1
    echo "$package.txt | lib/$lib, from Debian's $package $(debian_version "$package") | $from" \
      >>"$pieces"
  done
}

# libopenmpt_piece LICENCES_DIR HOW: libopenmpt's line ("libopenmpt.txt | libopenmpt, which plays
# the modules: BSD-3-Clause; HOW | ..."), its copyright file as LICENCES_DIR/libopenmpt.txt.
libopenmpt_piece() {
  local from
  from=$(copyright_of libopenmpt0 "$1" libopenmpt.txt) || return 1
  echo "libopenmpt.txt | libopenmpt, which plays the modules: BSD-3-Clause; $2 | $from"
}
