# The registry stand-in: hives in SQLite files and the TRegistry accessor over them.
add_library(velotip_registry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Hive.h ${CMAKE_CURRENT_LIST_DIR}/Hive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.h ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SqliteLibrary.h ${CMAKE_CURRENT_LIST_DIR}/SqliteLibrary.cpp)
target_include_directories(velotip_registry PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velotip_registry
  PUBLIC velotip_platform_core Qt6::Core
  PRIVATE velotip_deployment)
# SQLite is loaded when a store is first opened (SqliteLibrary.h): only its header here.
target_include_directories(velotip_registry PUBLIC ${SQLite3_INCLUDE_DIRS})
