# COMC_SANITIZE: every target of the build with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, through comc_build, which every
# target links. Any finding ends the program with an error, so a test that
# meets one fails. The libraries under test are instrumented too, not only
# the tests.
target_compile_options(comc_build INTERFACE -fsanitize=address,undefined
                       -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(comc_build INTERFACE -fsanitize=address,undefined)

# The runtimes' default options, compiled into every program, so a test run by
# hand behaves as it does under ctest. Only a program links the object: a
# library passes it on.
add_library(comc_sanitize_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/options.cpp)
target_compile_options(comc_sanitize_options PRIVATE -Wall -Wextra -fsanitize=address,undefined
                       -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_libraries(comc_build INTERFACE comc_sanitize_options
  $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:comc_sanitize_options>>)
