# The exports and the run frame, as a host calls them.
ploverdane_host_test(interface_host_tests
  interface/run_frame_test.cpp)
