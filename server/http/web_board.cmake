# The web board: the HTTP library from the system, and the page's files
# compiled into the program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(zv_server PUBLIC PkgConfig::HTTPLIB)
target_include_directories(zv_server PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/http)

set(ZV_WEB_FILES
    ${CMAKE_CURRENT_SOURCE_DIR}/http/www/app.css
    ${CMAKE_CURRENT_SOURCE_DIR}/http/www/app.js
    ${CMAKE_CURRENT_SOURCE_DIR}/http/www/index.html)
string(REPLACE ";" "|" ZV_WEB_LIST "${ZV_WEB_FILES}")
set(ZV_WEB_HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/web_assets.h)
add_custom_command(
    OUTPUT ${ZV_WEB_HEADER}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ZV_WEB_HEADER} "-DINPUTS=${ZV_WEB_LIST}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/http/embed_assets.cmake
    DEPENDS ${ZV_WEB_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/http/embed_assets.cmake
    COMMENT "Embedding the web board's files" VERBATIM)
target_sources(zv_server PRIVATE ${ZV_WEB_HEADER})
target_include_directories(zv_server PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
find_package(ZLIB REQUIRED)
target_link_libraries(zv_server PUBLIC ZLIB::ZLIB)
