# fix --backup DISC/VIDEO_TS/ (with its slash) takes VIDEO_TS for the disc's folder and puts the backup inside DISC.
# file: cli/commit/backup_place.cpp
# tests: ^cli_tests\.CliFix\.
/if (absolute.filename().empty() && absolute.has_relative_path()) absolute = absolute.parent_path();/d
