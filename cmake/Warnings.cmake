# Warnings for the project's own targets only; third-party headers come in as system includes.
add_library(pellidor_warnings INTERFACE)
# Off for the sanitizer build, whose instrumentation makes the optimizer warn
# about code the ordinary build compiles clean.
option(PELLIDOR_WARNINGS_AS_ERRORS "Treat the project's warnings as errors" ON)
if(MSVC)
    target_compile_options(pellidor_warnings INTERFACE /W4 /WX /permissive-)
else()
    target_compile_options(pellidor_warnings INTERFACE
        -Wall -Wextra -Wpedantic $<$<BOOL:${PELLIDOR_WARNINGS_AS_ERRORS}>:-Werror>
        -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
        -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
        -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
endif()
