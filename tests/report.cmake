ploverdane_unit_test(report_tests
  report/number_format_test.cpp
  report/allocation_report_test.cpp
)
