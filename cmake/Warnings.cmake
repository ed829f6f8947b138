# The warnings every target of the project is built with. They are errors
# only where a developer's preset says so (CMAKE_COMPILE_WARNING_AS_ERROR in
# CMakePresets.json), never in a packager's build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough
                    -Wno-missing-field-initializers)
