ploverdane_host_test(interface_host_tests
  interface/run_frame_test.cpp
  interface/status_record_test.cpp)
ploverdane_unit_test(interface_unit_tests
  interface/errors_test.cpp)
