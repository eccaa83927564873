# VexaCastModule.dll: the thirteen exports by name, undecorated, and nothing else; the C and C++
# runtimes linked in, so the DLL needs only what Windows ships.
add_library(vexacast SHARED ${VEXACAST_MODULE_OBJECTS} ${PROJECT_SOURCE_DIR}/platform/win32/VexaCastModule.def)
target_link_libraries(vexacast PRIVATE ${VEXACAST_LAYER_TARGETS})
set_target_properties(vexacast PROPERTIES OUTPUT_NAME VexaCastModule PREFIX "" IMPORT_PREFIX "")
target_link_options(vexacast PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)

if(VEXACAST_TESTS)
  enable_testing()
  add_subdirectory(tests/win32)
endif()
