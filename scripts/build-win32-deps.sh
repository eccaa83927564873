#!/usr/bin/env bash
# Builds libogg, libvorbis (with vorbisfile), libmad, libfaad2, libopus, libopusfile, libFLAC and a
# demuxing-only libavformat, libavcodec and libavutil (ffmpeg) as static libraries for 32-bit
# Windows, from Debian's source packages, into a folder outside the repository:
#   ${VEXACAST_WIN32_DEPS:-<repository>/../win32-deps}/prefix/{include,lib}
# Sources are fetched with apt-get source (apt checks them against the archive's signed index)
# and unpacked with their Debian patches. Where the archive delivers a package's upstream tarball
# but not its patch set, the library is built from the tarball alone and a note saying so is left
# in prefix/UNPATCHED. libmad always gets our own bounds checks for its known layer III heap faults
# (cmake/win32-deps/mad/layer3-bounds.patch), applied to a copy beside the pristine folder, whose
# path is left in prefix/MAD_SOURCE for the fuzz script: its source package (format 1.0) unpacks
# to the upstream code, its patch series left unapplied under debian/patches, so either way the
# code is upstream's. Nothing is rebuilt when prefix/.complete exists and the sources match.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
deps=${VEXACAST_WIN32_DEPS:-$repo/../win32-deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
# One build at a time in the folder; a second caller waits and then finds it done.
exec 9>"$deps/.lock"
flock 9
src=$deps/src
prefix=$deps/prefix
toolchain=$repo/cmake/mingw-i686.cmake
jobs=${VEXACAST_JOBS:-2}

# package name, upstream folder inside the source package
libraries=("libogg libogg-1.3.5" "libvorbis libvorbis-1.3.7" "libmad libmad-0.15.1b"
           "faad2 faad2-2.10.1" "opus opus-1.3.1" "opusfile opusfile-0.12" "flac flac-1.4.2+ds"
           "ffmpeg ffmpeg-5.1.9")

mad_patch=$repo/cmake/win32-deps/mad/layer3-bounds.patch
# opus through its own configure: static, without its programs, and without the stack protector
# and the source fortification (its configure adds that unless told a level), whose run-time
# parts (libssp) the DLL does not link.
opus_options=(--host=i686-w64-mingw32 --disable-shared --enable-static --disable-doc --disable-extra-programs
              --disable-stack-protector "CFLAGS=-O2 -D_FORTIFY_SOURCE=0")
# ffmpeg through its own configure: libavformat with only the demuxers of HLS segments (MPEG-TS,
# fragmented MP4) and of packed audio (ADTS AAC, MP3), and the parsers that split the audio into
# the frames our own decoders take. No protocols (input comes through a custom AVIOContext), no
# decoders, encoders or muxers, no external libraries, no assembler files (no nasm); built for
# size, as demuxing costs little time.
ffmpeg_options=(--target-os=mingw32 --arch=x86 --cross-prefix=i686-w64-mingw32- --enable-cross-compile
                --pkg-config=pkg-config --enable-static --disable-shared --disable-programs --disable-doc
                --disable-debug --disable-network --disable-autodetect --disable-everything
                --disable-avdevice --disable-avfilter --disable-swscale --disable-swresample --disable-postproc
                --enable-demuxer=mpegts,mov,aac,mp3 --enable-parser=aac,mpegaudio --disable-x86asm --enable-small)
stamp=$(printf '%s\n' "${libraries[@]}" "${opus_options[*]}" "${ffmpeg_options[*]}" \
  "$(cat "$repo/scripts/build-win32-deps.sh" "$repo"/cmake/win32-deps/*/CMakeLists.txt "$mad_patch" "$toolchain")" | sha256sum | cut -c1-16)
if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp" ]; then
  exit 0
fi

mkdir -p "$src"
rm -rf "$prefix"
mkdir -p "$prefix"

fetch() {
  local package=$1 folder=$2
  if [ -d "$src/$folder" ]; then
    return 0
  fi
  (
    cd "$src"
    if apt-get source -qq "$package" >"$package.fetch.log" 2>&1; then
      return 0
    fi
    # The archive could not deliver the whole source package: take the upstream tarball alone.
    echo "build-win32-deps: the archive does not deliver the full source package of $package;" \
         "building it from its upstream tarball without Debian's patches" >&2
    apt-get source -qq --tar-only "$package" >>"$package.fetch.log" 2>&1
    local tarball
    tarball=$(ls "${package}"_*.orig.tar.* | head -n 1)
    tar xf "$tarball"
    echo "$package" >"$folder.unpatched"
  )
  if [ ! -d "$src/$folder" ]; then
    echo "build-win32-deps: $src/$folder is missing after fetching $package" >&2
    exit 1
  fi
}

for entry in "${libraries[@]}"; do
  read -r package folder <<<"$entry"
  fetch "$package" "$folder"
  if [ "$package" = libmad ]; then
    echo "$package: upstream's code without Debian's patch series (which its source format leaves" \
         "unapplied), with our own bounds checks ($(basename "$mad_patch"))" >>"$prefix/UNPATCHED"
  elif [ -f "$src/$folder.unpatched" ]; then
    echo "$package: built from the upstream tarball without Debian's patch set" >>"$prefix/UNPATCHED"
  fi
done

# libmad: a fresh copy with our bounds checks, the pristine folder kept as it came (the regression
# tests show the faults on it).
mad_source=$src/libmad-0.15.1b
rm -rf "$mad_source-bounds"
cp -a "$mad_source" "$mad_source-bounds"
patch -s -d "$mad_source-bounds" -p1 <"$mad_patch"
mad_source=$mad_source-bounds

# Only the cross build's own pkg-config files, never the machine's native ones.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)
build() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$deps/build/$name" "${common[@]}" "$@" >"$deps/build-$name.log" 2>&1 ||
    { cat "$deps/build-$name.log" >&2; exit 1; }
  cmake --build "$deps/build/$name" -j"$jobs" >>"$deps/build-$name.log" 2>&1 ||
    { tail -n 40 "$deps/build-$name.log" >&2; exit 1; }
  cmake --install "$deps/build/$name" >>"$deps/build-$name.log" 2>&1
}

rm -rf "$deps/build"
build ogg "$src/libogg-1.3.5" -DINSTALL_DOCS=OFF
build vorbis "$src/libvorbis-1.3.7" -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a"
build mad "$repo/cmake/win32-deps/mad" -DMAD_SOURCE_DIR="$mad_source"
echo "$mad_source" >"$prefix/MAD_SOURCE"
build faad2 "$repo/cmake/win32-deps/faad2" -DFAAD2_SOURCE_DIR="$src/faad2-2.10.1"
# The release's CMake files are incomplete (opus_buildtype.cmake is missing): its own configure.
mkdir -p "$deps/build/opus"
(
  cd "$deps/build/opus"
  "$src/opus-1.3.1/configure" "${opus_options[@]}" --prefix="$prefix" >"$deps/build-opus.log" 2>&1 &&
    make -j"$jobs" >>"$deps/build-opus.log" 2>&1 && make install >>"$deps/build-opus.log" 2>&1
) || { tail -n 40 "$deps/build-opus.log" >&2; exit 1; }
build opusfile "$repo/cmake/win32-deps/opusfile" -DOPUSFILE_SOURCE_DIR="$src/opusfile-0.12" -DOPUS_PREFIX="$prefix"
# libFLAC alone, with Ogg FLAC, through its own CMake files; without the stack protector and the
# source fortification, whose run-time parts (libssp) the DLL does not link.
build flac "$src/flac-1.4.2+ds" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON \
  -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a"
mkdir -p "$deps/build/ffmpeg"
(
  cd "$deps/build/ffmpeg"
  "$src/ffmpeg-5.1.9/configure" "${ffmpeg_options[@]}" --prefix="$prefix" >"$deps/build-ffmpeg.log" 2>&1 &&
    make -j"$jobs" >>"$deps/build-ffmpeg.log" 2>&1 && make install >>"$deps/build-ffmpeg.log" 2>&1
) || { tail -n 40 "$deps/build-ffmpeg.log" >&2; exit 1; }

for lib in libogg.a libvorbis.a libvorbisfile.a libmad.a libfaad.a libopus.a libopusfile.a libFLAC.a \
           libavformat.a libavcodec.a libavutil.a; do
  if [ ! -f "$prefix/lib/$lib" ]; then
    echo "build-win32-deps: $lib was not built" >&2
    exit 1
  fi
done
echo "$stamp" >"$prefix/.complete"
echo "build-win32-deps: libraries in $prefix" >&2
