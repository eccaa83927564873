# find_package(VexaCast): the imported target VexaCast::vexacast (the shared library with the
# public header VexaCast.h, which also declares the host kit).
include("${CMAKE_CURRENT_LIST_DIR}/VexaCastTargets.cmake")
