# Text-to-integer conversion of the platform.
add_library(velotip_convert STATIC StrToInt.h StrToInt.cpp)
target_link_libraries(velotip_convert PUBLIC velotip_platform_core)

# The HTTP module: libcurl behind a plain C interface, a shared object beside the executable
# that the program opens only when it first sends a request.
add_library(velotip_http_module MODULE HttpModule.h HttpModule.cpp)
set_target_properties(velotip_http_module PROPERTIES
  OUTPUT_NAME velotip-http PREFIX "" CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${VELOTIP_RUNTIME_DIR})
target_link_libraries(velotip_http_module PRIVATE CURL::libcurl)

# HTTP client and its seam; no link to libcurl, which comes with the module.
add_library(velotip_http STATIC HttpClient.h HttpClient.cpp HttpModule.h)
target_link_libraries(velotip_http PUBLIC velotip_platform_core)
target_compile_definitions(velotip_http
  PRIVATE VELOTIP_HTTP_MODULE_FILE="$<TARGET_FILE_NAME:velotip_http_module>")
# Whatever may send a request finds the module built beside it.
add_dependencies(velotip_http velotip_http_module)

# Connection state: kernel route tables and interface flags.
add_library(velotip_connection STATIC Connection.h Connection.cpp)
target_link_libraries(velotip_connection PUBLIC velotip_platform_core)
