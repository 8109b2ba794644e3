# Sourced by cmake/build-libopenmpt-mingw.sh and cmake/build-libopenmpt-web.sh: Debian's source
# package of libopenmpt, fetched once into a folder both builds share.
# libopenmpt_source DIR: sets `src` to the unpacked source (the first libopenmpt-*/ folder of DIR
# with a configure script), fetching it with apt-get source under DIR's own lock when there is
# none, so two builds at once fetch it once.
libopenmpt_source() {
  local dir=$1 found
  mkdir -p "$dir"
  exec 8>"$dir/.lock"
  flock 8
  found=("$dir"/libopenmpt-*/configure)
  if [ ! -f "${found[0]}" ]; then
    (cd "$dir" && apt-get source -q libopenmpt >/dev/null)
    found=("$dir"/libopenmpt-*/configure)
    [ -f "${found[0]}" ] ||
      { echo "libopenmpt: apt-get source left no libopenmpt-*/configure" >&2; exec 8>&-; return 1; }
  fi
  exec 8>&-
  src=${found[0]%/configure}
}
