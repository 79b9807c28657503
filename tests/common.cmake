# What every layer of the library uses: the error machinery, the status
# record, the log sink and the number texts of the log.
ploverdane_unit_test(common_unit_tests
  common/errors_test.cpp
  common/number_format_test.cpp)
# The log sink, in a program of its own.
ploverdane_unit_test(log_sink_tests common/log_sink_test.cpp)
# The 276-byte status record as a host copies it out.
ploverdane_host_test(common_host_tests common/status_record_test.cpp)
