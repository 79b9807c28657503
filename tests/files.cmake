ploverdane_unit_test(files_unit_tests
  files/disc_file_test.cpp
  files/sector_cache_test.cpp
  files/identification_test.cpp
  files/file_set_loading_test.cpp)
ploverdane_host_test(files_host_tests
  files/files_run_test.cpp)
