# A copy whose byte does not hold the new value the report lists is taken.
# file: cli/run/copy_agreement.cpp
# tests: ^cli_report_reading_tests\.
/^ *if (held != value)$/{
N
/does not hold the new value/s/if (held != value)/if (held != value \&\& false)/
}
