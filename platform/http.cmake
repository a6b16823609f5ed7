# Text-to-integer conversion of the platform.
add_library(velotip_convert STATIC StrToInt.h StrToInt.cpp)
target_link_libraries(velotip_convert PUBLIC velotip_platform_core)

# HTTP client over libcurl, with the client seam.
add_library(velotip_http STATIC HttpClient.h HttpClient.cpp)
target_link_libraries(velotip_http PUBLIC velotip_platform_core PRIVATE CURL::libcurl)

# Connection state: kernel route tables, else Qt's view of the network.
find_package(Qt6 REQUIRED COMPONENTS Network)
add_library(velotip_connection STATIC Connection.h Connection.cpp)
target_link_libraries(velotip_connection PUBLIC velotip_platform_core PRIVATE Qt6::Network)
