ploverdane_unit_test(engine_tests
  engine/allocation_table_test.cpp
)
