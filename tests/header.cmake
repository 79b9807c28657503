# The SDK header compiles for every host compiler it promises: C89, C99,
# C++98 and C++17, pedantic, every warning an error; the same again with the
# exact-width types of the header's own fallback instead of <stdint.h>; and
# the header's size check does stop a build whose condition is false.
set(PLOVERDANE_HEADER_WARNINGS -Wall -Wextra -pedantic -Werror -fsyntax-only -I${PROJECT_SOURCE_DIR}/include)
set(PLOVERDANE_HEADER_C ${CMAKE_CURRENT_SOURCE_DIR}/header/header_modes.c)
set(PLOVERDANE_HEADER_CXX ${CMAKE_CURRENT_SOURCE_DIR}/header/header_modes.cpp)
foreach(standard c89 c99)
  add_test(NAME header.${standard}
    COMMAND ${CMAKE_C_COMPILER} -std=${standard} ${PLOVERDANE_HEADER_WARNINGS} ${PLOVERDANE_HEADER_C})
  add_test(NAME header.${standard}_without_stdint
    COMMAND ${CMAKE_C_COMPILER} -std=${standard} -DPLOVERDANE_NO_STDINT_H ${PLOVERDANE_HEADER_WARNINGS} ${PLOVERDANE_HEADER_C})
endforeach()
foreach(standard c++98 c++17)
  add_test(NAME header.${standard}
    COMMAND ${CMAKE_CXX_COMPILER} -std=${standard} ${PLOVERDANE_HEADER_WARNINGS} ${PLOVERDANE_HEADER_CXX})
  add_test(NAME header.${standard}_without_stdint
    COMMAND ${CMAKE_CXX_COMPILER} -std=${standard} -DPLOVERDANE_NO_STDINT_H ${PLOVERDANE_HEADER_WARNINGS} ${PLOVERDANE_HEADER_CXX})
endforeach()
add_test(NAME header.c89_false_size_check_fails
  COMMAND ${CMAKE_C_COMPILER} -std=c89 -DPLOVERDANE_TEST_FALSE_CHECK ${PLOVERDANE_HEADER_WARNINGS} ${PLOVERDANE_HEADER_C})
add_test(NAME header.c++98_false_size_check_fails
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++98 -DPLOVERDANE_TEST_FALSE_CHECK ${PLOVERDANE_HEADER_WARNINGS} ${PLOVERDANE_HEADER_CXX})
set_tests_properties(header.c89_false_size_check_fails header.c++98_false_size_check_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "PloverdaneCheck_false_condition")
