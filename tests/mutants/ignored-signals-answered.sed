# A stop signal ignored by whoever started the run (nohup) is answered anyway.
# file: cli/platform/posix_stop_signals.cpp
# tests: ^cli_tests\.CliSignal\.
s/previous.sa_handler == SIG_IGN) {/previous.sa_handler == SIG_IGN \&\& false) {/
