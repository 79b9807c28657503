ploverdane_host_test(reallocation_pass_tests
  engine/reallocation_pass_test.cpp
  engine/pass_failures_test.cpp)
