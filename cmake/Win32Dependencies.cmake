# Dependencies of the Windows build: the decoder libraries cross-built as static libraries by
# scripts/build-win32-deps.sh, and the system's own libraries, which every Windows ships.
# The script's folder: VEXACAST_WIN32_DEPS of the environment as it reads it, else its default.
if(DEFINED ENV{VEXACAST_WIN32_DEPS})
  set(deps_default "$ENV{VEXACAST_WIN32_DEPS}/prefix")
else()
  set(deps_default "${PROJECT_SOURCE_DIR}/../win32-deps/prefix")
endif()
set(VEXACAST_WIN32_DEPS "${deps_default}" CACHE PATH
  "Where scripts/build-win32-deps.sh installed the Windows builds of the decoder libraries")
get_filename_component(VEXACAST_WIN32_DEPS "${VEXACAST_WIN32_DEPS}" ABSOLUTE)

function(vexacast_win32_library target library)
  find_library(${target}_LIBRARY NAMES ${library} PATHS "${VEXACAST_WIN32_DEPS}/lib"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${target}_LIBRARY)
    message(FATAL_ERROR "${library} for Windows was not found in ${VEXACAST_WIN32_DEPS}: "
      "run scripts/build-win32-deps.sh")
  endif()
  add_library(vexacast::${target} STATIC IMPORTED)
  set_target_properties(vexacast::${target} PROPERTIES
    IMPORTED_LOCATION "${${target}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VEXACAST_WIN32_DEPS}/include")
endfunction()

vexacast_win32_library(mad libmad.a)
vexacast_win32_library(ogg libogg.a)
vexacast_win32_library(vorbis libvorbis.a)
vexacast_win32_library(vorbisfile libvorbisfile.a)
set_target_properties(vexacast::vorbis PROPERTIES INTERFACE_LINK_LIBRARIES vexacast::ogg)
set_target_properties(vexacast::vorbisfile PROPERTIES INTERFACE_LINK_LIBRARIES vexacast::vorbis)
vexacast_win32_library(faad2 libfaad.a)
vexacast_win32_library(opus libopus.a)
vexacast_win32_library(opusfile libopusfile.a)
set_target_properties(vexacast::opusfile PROPERTIES INTERFACE_LINK_LIBRARIES "vexacast::opus;vexacast::ogg")
# opusfile.h names the codec's headers without their folder.
set_property(TARGET vexacast::opus APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${VEXACAST_WIN32_DEPS}/include/opus")

vexacast_win32_library(flac libFLAC.a)
# Linked statically: its header then declares nothing for import from a DLL.
set_target_properties(vexacast::flac PROPERTIES INTERFACE_LINK_LIBRARIES vexacast::ogg
  INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)

set(VEXACAST_DECODER_LIBRARIES vexacast::mad vexacast::vorbisfile vexacast::faad2 vexacast::opusfile vexacast::flac
  vexacast::ogg)

# The demuxers of HLS segments: libavformat, linked before what it calls in turn (libavcodec,
# then libavutil, which seeds its random numbers from the system's: bcrypt).
vexacast_win32_library(avutil libavutil.a)
vexacast_win32_library(avcodec libavcodec.a)
vexacast_win32_library(avformat libavformat.a)
set_target_properties(vexacast::avutil PROPERTIES INTERFACE_LINK_LIBRARIES bcrypt)
set_target_properties(vexacast::avcodec PROPERTIES INTERFACE_LINK_LIBRARIES vexacast::avutil)
set_target_properties(vexacast::avformat PROPERTIES INTERFACE_LINK_LIBRARIES vexacast::avcodec)
set(VEXACAST_DEMUX_LIBRARIES vexacast::avformat vexacast::avcodec vexacast::avutil)
# The system headers without their rarely used parts (which also keeps the old sockets header
# out), without min and max macros, for Windows 7 and later.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
