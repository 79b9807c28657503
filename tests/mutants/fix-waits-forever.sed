# fix waits for a reading check for an hour instead of giving up after 10 s.
# file: cli/platform/posix_folder_lock.cpp
# tests: ^cli_tests\.CliLock\.
s/FIX_WAITS_FOR_CHECKS = std::chrono::seconds(10)/FIX_WAITS_FOR_CHECKS = std::chrono::seconds(3600)/
