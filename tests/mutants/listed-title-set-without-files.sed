# A title set listed in VIDEO_TS.IFO whose files are all gone is not refused.
# file: cli/folder/complete_set.cpp
# tests: ^cli_tests\.CliIncompleteSet\.
s/^    refuseListedButMissing(folder);/    if (false) refuseListedButMissing(folder);/
