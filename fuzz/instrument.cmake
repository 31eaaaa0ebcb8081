# Included from the top before any target when VELKAR_FUZZ is on: everything
# is built with coverage for libFuzzer and with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the program and the simulated PC under
# it are both watched.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELKAR_FUZZ needs clang (configure with CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g
                    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage-ignore.txt)
add_link_options(-fsanitize=address,undefined)
