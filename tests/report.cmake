ploverdane_unit_test(report_tests
  report/allocation_report_test.cpp
)
