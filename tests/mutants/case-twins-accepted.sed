# Two names that differ only in case are not refused.
# file: cli/folder/video_ts_folder.cpp
# tests: ^cli_tests\.CliIncompleteSet\.|^cli_tests\.CliCheck\.
/two files differ only in case/s/throw HostError(/if (false) throw HostError(/
