# Programs the build itself runs (the chime maker, the art renderer) must run
# on the build host. A native build makes them into ${CMAKE_BINARY_DIR}/hosttools;
# a cross build cannot, so it takes them from PELLIDOR_HOST_TOOLS, the hosttools
# folder of a native build of the same sources (scripts/build-windows.sh).
if(CMAKE_CROSSCOMPILING)
    set(PELLIDOR_HOST_TOOLS "" CACHE PATH "hosttools folder of a native build of these sources")
    if(NOT IS_DIRECTORY "${PELLIDOR_HOST_TOOLS}")
        message(FATAL_ERROR "A cross build runs tools made by a native build: set "
                            "PELLIDOR_HOST_TOOLS to its hosttools folder")
    endif()
endif()

# pellidor_host_tool(<name> SOURCES <files>... [LIBRARIES <targets>...])
function(pellidor_host_tool name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    if(CMAKE_CROSSCOMPILING)
        add_executable(${name} IMPORTED GLOBAL)
        set_target_properties(${name} PROPERTIES
            IMPORTED_LOCATION "${PELLIDOR_HOST_TOOLS}/${name}${CMAKE_HOST_EXECUTABLE_SUFFIX}")
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} pellidor_warnings)
        # Kept out of the programs' folder.
        set_target_properties(${name} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/hosttools)
    endif()
endfunction()

# Where the program draws its pictures from SVG at run time (Qt Svg), the
# resources hold the SVGs; elsewhere (Windows builds here, which have no Qt
# Svg) PNGs the art renderer made from them at build time.
if(NOT DEFINED PELLIDOR_SVG_ART)
    if(WIN32)
        set(default_svg_art OFF)
    else()
        set(default_svg_art ON)
    endif()
    option(PELLIDOR_SVG_ART "Draw the pictures from SVG at run time (needs Qt Svg)" ${default_svg_art})
endif()

# pellidor_add_art(<target> <resource name> <svg files>...): the pictures under
# ":/art/", as <name>.svg or <name>.png.
function(pellidor_add_art target resource)
    if(PELLIDOR_SVG_ART)
        qt_add_resources(${target} ${resource} PREFIX /art BASE art FILES ${ARGN})
        return()
    endif()
    set(pngs)
    foreach(svg IN LISTS ARGN)
        cmake_path(GET svg STEM stem)
        set(png ${CMAKE_CURRENT_BINARY_DIR}/art/${stem}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND pellidor_render_art ${CMAKE_CURRENT_SOURCE_DIR}/${svg} ${png}
            DEPENDS pellidor_render_art ${svg}
            COMMENT "Drawing ${stem}.png"
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    qt_add_resources(${target} ${resource} PREFIX /art BASE ${CMAKE_CURRENT_BINARY_DIR}/art
        FILES ${pngs})
endfunction()
