# A title set listed in VIDEO_TS.IFO whose files are all gone is not refused.
# file: cli/folder/complete_set.cpp
# tests: ^cli_tests\.CliIncompleteSet\.
s/^    refuseListedButMissing(folder, listing, place);/    if (false) refuseListedButMissing(folder, listing, place);/
