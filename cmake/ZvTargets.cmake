# The two kinds of target the programs are made of, defined once so that the
# server's and the client's files only list what differs.

# zv_add_window_library(<name> DEPENDS <target>... SOURCES <file>...)
#
# A library of Qt windows: sources, headers and resource files of the calling
# folder, moc/rcc run on them, the folder on the include path.
function(zv_add_window_library name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "DEPENDS;SOURCES")
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} Qt6::Widgets)
endfunction()

# zv_add_program(<program> LOGIC <library> [WINDOWS <library>] SOURCES <file>...)
#
# One of the two programs: its entry point on top of its logic library and,
# when the windows are built, on top of its window library as well;
# ZV_HAVE_GUI tells the entry point which of the two it can start.
function(zv_add_program program)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LOGIC;WINDOWS" "SOURCES")
    add_executable(${program} ${ARG_SOURCES})
    target_link_libraries(${program} PRIVATE ${ARG_LOGIC})
    if(ARG_WINDOWS AND TARGET ${ARG_WINDOWS})
        target_link_libraries(${program} PRIVATE ${ARG_WINDOWS})
        target_compile_definitions(${program} PRIVATE ZV_HAVE_GUI=1)
    endif()
endfunction()
