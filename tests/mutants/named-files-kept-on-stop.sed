# A file made with a name (the library's report without O_TMPFILE, the --log copy) is not removed by a stop signal.
# file: cli/platform/posix_stop_signals.cpp
# tests: ^cli_tests\.CliSignal\.
/if (fd >= 0) removeOnStop(pattern);/d
