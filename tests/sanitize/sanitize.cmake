# COMC_SANITIZE: every target of the build with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer. Any finding ends the program with
# an error, so a test that meets one fails. Included before the targets exist,
# so the libraries under test are instrumented too, not only the tests.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# The runtimes' default options, compiled into every program, so a test run by
# hand behaves as it does under ctest.
add_library(comc_sanitize_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/options.cpp)
link_libraries(comc_sanitize_options)
